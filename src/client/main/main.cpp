// The client program. For now it starts, runs the pieces that exist and
// exits; the platform's program main gives it its real shape.
int main(int, char**) {
    return 0;
}
