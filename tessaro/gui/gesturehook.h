#pragma once
// How the widget kit tells whoever records undo steps that a user gesture ended (a slider let go,
// a colour choice cancelled). The window sets the hook; unset, a gesture records nothing.

#include <functional>

class QWidget;

namespace GestureHook {

// `delayMs` > 0: record a moment later, so what the caller does in reply joins the same step.
using Hook = std::function<void(int delayMs)>;

void set(Hook hook);
void ended(int delayMs = 0);

// The window whose shortcuts undo and redo the photo's steps: the kit's number boxes inside it
// leave Ctrl+Z and Ctrl+Y to those shortcuts. Boxes in any other window keep their own text undo.
void claimHistoryKeys(QWidget *window);
bool historyKeysClaimed(const QWidget *widget);

} // namespace GestureHook
