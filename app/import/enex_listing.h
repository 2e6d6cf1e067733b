#pragma once
// The first read of a picked ENEX export: what the picker lists of each note. It runs on a
// worker thread, so the window repaints and moves while a file of several gigabytes is read; the
// window hears how far it got and can stop it at once (also inside a note with large
// attachments).
#include <QList>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

#include "app/import/enex_picker_model.h"
#include "app/import/enex_reader.h"

// A picked export read through once: what the picker lists of each note, and the notes that
// could not be converted.
struct EnexScan {
  QList<EnexNoteInfo> notes;
  QList<EnexDroppedNote> dropped;
};

// How far a listing got: bytes read of the file's size (0 when the size is not known) and the
// notes found so far.
struct EnexListingProgress {
  qint64 bytesRead = 0;
  qint64 size = 0;
  int notes = 0;
  bool operator==(const EnexListingProgress &) const = default;
};

// Thrown by a listing that was asked to stop.
class EnexListingCancelled : public std::exception {
 public:
  const char *what() const noexcept override { return "ENEX-lijst afgebroken"; }
};

// What a listing is watched by, on the thread that reads: `stopRequested` is asked before every
// piece read from the file; `onProgress` hears every so many bytes and at the end.
struct EnexScanWatch {
  std::function<bool()> stopRequested;
  std::function<void(EnexListingProgress)> onProgress;
};

// Reads the file through on this thread. A file that cannot be opened, is empty or is not
// well-formed XML throws ImportFormatError; a stop throws EnexListingCancelled.
EnexScan scanEnexFile(const EnexFileSource &source, const EnexScanWatch &watch = {});

// The request to stop a listing, set from the window's thread, read by the worker.
using EnexListingStop = std::shared_ptr<std::atomic<bool>>;

// scanEnexFile on a worker thread. `onProgress` is called on the caller's thread; the source's
// device and read options are used on the worker only (they must not reach into views).
QCoro::Task<EnexScan> listEnexFile(EnexFileSource source, EnexListingStop stop,
                                   std::function<void(EnexListingProgress)> onProgress);
