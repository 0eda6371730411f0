// The start-up registrations of the image library: one call, made by the
// program's start-up sequence and by every test program that converts
// images, fills the converter registries in their fixed order and checks
// the constant tables. Later calls do nothing.
#pragma once

void ImgRegisterAll();

// The groups, in the order ImgRegisterAll runs them.
void ImgBltRegisterPixel();   // copies, to and from "ARGB 8888", direct pairs
void ImgBltRegisterBlend();   // blending onto the uncompressed formats
void ImgBltRegisterBlock();       // block formats to and from the uncompressed ones
void ImgBltRegisterBlockConv();   // block formats to block formats
