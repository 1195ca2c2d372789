// The sysop's status rows 24 and 25, and the door's time bookkeeping.
#pragma once

// Recomputes MinutesUsed and MinutesRemaining; with the local display on, draws the caller display.
void UpdateStatusLine();
// Switches rows 24 and 25 between the caller display and the key legend.
void ToggleKeyLegend();
// The time computation alone.
void ComputeTimes();
// The sysop gives the caller minutes (a negative number takes them), through SysopTimeAdjust;
// the caller's time left never goes past what its 16-bit field holds.
void GiveSysopMinutes(int minutes);
