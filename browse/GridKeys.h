#pragma once
// The keys the catalogue's list windows take from their grid: Enter (or Return) opens what the current
// row stands for, Esc goes back a level or closes the window.

#include <functional>

class QEvent;
class QObject;

// For an event filter on the grid: when the event is Enter, Return or Esc pressed in the grid, runs
// onEnter or onEscape and returns true (the key is used); false otherwise.
bool HandleGridEnterEscape(const QObject* grid, const QObject* watched, QEvent* event, const std::function<void()>& onEnter,
                           const std::function<void()>& onEscape);
