// The agents in the start-up's seam and the characters' models.
#pragma once

// Start-up thread, before the start-up runs; keeps the seam's other calls.
void ZvInstallAgents();
