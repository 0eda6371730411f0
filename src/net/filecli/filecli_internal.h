// Shared inside the file client's library.
#pragma once

struct PropContext;

// The file client's own property context, on which its timers run.
PropContext* FileCliGetPropContext();
