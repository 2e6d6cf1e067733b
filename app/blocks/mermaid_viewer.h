#pragma once
// The full-window page of a diagram: a top bar with the way back, the diagram's first line as its
// title and the download of its drawing, over a white area in which the picture is fitted, zoomed
// with the wheel from half to six times its size and panned by dragging.
#include <QImage>
#include <QString>
#include <functional>

class AppLocalizations;
class QWidget;

// Opens the page over the window of `parent`; it deletes itself when closed. `download` saves the
// drawing (the download button's action).
QWidget *openMermaidViewer(QWidget *parent, const QImage &picture, const AppLocalizations &texts, const QString &title,
                           std::function<void()> download);
