#pragma once
// Process-wide values shared by the whole editor.

class QWidget;

// Screen scale factor, written once at start-up, read everywhere (pen widths, handle sizes,
// hit distances). 1 until start-up measures it.
extern float dpiFactor;

// The one main window: parent and reference of hint popups, outlines, the tour and the search.
// Null until the main window is built (and in tests that do not build it).
extern QWidget *mainWindowInstance;
