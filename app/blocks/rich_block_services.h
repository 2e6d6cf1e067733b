#pragma once
// What the math, location, attachment, diagram and board blocks need from around the editor:
// the user's settings, the attachment loaders, the map tiles, the diagram renderer and the
// dialogs. The editor page fills what it has; every hook may stay empty (settings then read as
// their defaults, loaders as absent, dialogs as the real ones).
#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "app/settings/attachment_preview_mode.h"

class MapTileFetcher;
class Node;
class QPointF;
class QWidget;

// The backend's diagram renderer: both answer nothing on any failure.
struct MermaidRenderer {
  std::function<QCoro::Task<std::optional<QString>>(QString source)> renderSvg;
  std::function<QCoro::Task<std::optional<QByteArray>>(QString source)> renderPng;
};

struct LocationEdit {
  QString label;
  double lat = 0;
  double lon = 0;
};

// What storing one file gave: where it lives and what it is.
struct UploadedAttachment {
  QString storagePath;
  QString mime;
  QString fileName;
  qint64 sizeBytes = 0;
  std::optional<QString> hash;
};

struct RichBlockServices {
  // Settings, read at every build; empty: "locationMap" off, attachment previews `wideOnly`.
  std::function<bool()> locationMap;
  std::function<AttachmentPreviewMode()> attachmentPreview;
  // The width of the window the editor is in; empty: the editor widget's window.
  std::function<double()> windowWidth;
  std::shared_ptr<MapTileFetcher> tileFetcher;

  // Attachments: the address of a stored file, its bytes (absent: no previews, download opens),
  // and whether pictures come from the bytes (encrypted storage).
  std::function<QCoro::Task<std::optional<QString>>(QString storagePath)> resolveUrl;
  std::function<QCoro::Task<std::optional<QByteArray>>(QString storagePath)> loadBytes;
  bool bytesOnly = false;
  // Stores a file for the open note (the page's upload); empty: files cannot be added.
  std::function<QCoro::Task<UploadedAttachment>(QByteArray bytes, QString fileName, QString mime)> uploadAttachment;
  // Saves bytes under a file name (the page's download); empty: a save dialog.
  std::function<QCoro::Task<bool>(QByteArray bytes, QString fileName, QString mime)> saveBytes;
  // A transient message at the bottom of the window (earlier ones cleared); empty: none. The
  // second form carries one action and stays until dismissed or replaced.
  std::function<void(const QString &text)> showMessage;
  std::function<void(const QString &text, const QString &action, std::function<void()> run)> showActionMessage;
  // The editor's block menu for a block, below `at` (the editor's viewport coordinates), as its
  // drag handle opens it; empty: blocks offer no menu of their own.
  std::function<void(const std::shared_ptr<Node> &node, const QPointF &at)> openBlockMenu;

  // None in editors without a renderer (and never in the vault).
  std::shared_ptr<MermaidRenderer> mermaid;

  // Dialogs, asynchronous: `done` gets the answer, or none when cancelled. Empty: the real ones.
  std::function<void(QWidget *parent, QString formula, std::function<void(std::optional<QString>)> done)> editFormula;
  std::function<void(QWidget *parent, std::optional<LocationEdit> initial,
                     std::function<void(std::optional<LocationEdit>)> done)>
      editLocation;
  std::function<void(QWidget *parent, QString title, QString initial, std::function<void(std::optional<QString>)> done)>
      promptText;
  std::function<void(QWidget *parent, QString title, QString body, std::function<void(bool)> done)> confirm;
};
