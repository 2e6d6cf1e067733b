#pragma once
// Gives the event loop one turn (a zero-length timer), so that long backup work on the interface
// thread keeps the progress dialog and its Cancel button live.
#include <qcoro/qcorotask.h>

QCoro::Task<> backupYield();
