#pragma once

class QApplication;

// The program's look: Fusion with a slate-grey palette and an 11-pixel sans-serif font.
// When the style cannot be had, an error box says so and the system's look stays.
void applyStyle(QApplication& app);
