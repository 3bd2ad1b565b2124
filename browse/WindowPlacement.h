#pragma once
// Where the catalogue's large windows (the catalogue, the statements, the search results and the bank
// catalogue) stand when they first open.

class QWidget;

// The sub-window holding the form takes 15/16 of the main window's work area in width and 9/10 in
// height, centred; nothing happens when the form is not inside a work area.
void FitToWorkArea(QWidget* form);
