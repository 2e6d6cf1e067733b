#pragma once
// The offer of the notes that the tear-down writer kept in recovery files at an earlier exit:
// shown once by the home window when it stands, before anything else is edited.
#include <QWidget>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/note_session/note_tear_down.h"

class NotesRepo;

// Restores the kept notes into `repo`, or discards them, as the person chooses in a message box
// over `parent`; a note no longer there for this account is restored through `keepAsCopy` (see
// NoteTearDown::restore). Returns at once when none are kept.
QCoro::Task<> offerKeptRecoveries(QWidget *parent, NoteTearDown &tearDown, std::shared_ptr<NotesRepo> repo,
                                  NoteTearDown::KeepAsCopy keepAsCopy = {});
