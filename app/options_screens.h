// The screens that need more than showing a form: the options screen filled once from the
// display modes, the volumes and the option bits; the bat-skin picker's marks; the high-score
// screen's page buttons and online reply; and the loading screen, drawn at once while the
// loading sequence holds the main loop. Main thread only.
#pragma once

class znFormDX;
class znFormDXElement;

extern znFormDX* g_LoadingForm;  // the "Loading" form while loading runs; null before and after

// Once, while loading: the mode list, the volume sliders and the option check boxes, and the
// proposed name of a new record. 0.
int BuildOptionsForm();
// The chosen bat skin shown disabled on that form (nothing for null).
void UpdateBatPicker(znFormDXElement* form);
// The high-score screen's page buttons, from the page and the table's size.
void UpdateScorePages();
// The online reply, once it has come: the table refilled from it and the waiting sign gone.
void PollOnlineScores();
// Shows and draws the loading screen at once: the progress bar at fraction (0 to 1) and the
// stage's text; the form goes again at fraction 1.
void ShowLoadingProgress(float fraction, const char* stageKey);
