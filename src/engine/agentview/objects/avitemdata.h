// Composites read the item client's records of the items they wear.
#pragma once

void AvItemDataInstall();
void AvItemDataRemove();
