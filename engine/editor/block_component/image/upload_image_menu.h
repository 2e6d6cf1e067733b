#pragma once
// The popup that inserts an image: a tab that picks a local image file and a tab that takes a web
// address. Only a chosen file or a valid address ever reaches the callbacks; an invalid address
// marks the field and shows the invalid-link text until the popup closes.
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class ImageFilePicker;
class LocalImageAccess;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QToolButton;

class UploadImageMenu : public QWidget {
  Q_OBJECT
 public:
  struct Colors {
    QColor background = QColor(Qt::white);
    QColor text = QColor(0xFF333333u);
    QColor accent = QColor(0xFF00BCF0u);
    QColor error = QColor(0xFFE53935u);
  };
  using Callback = std::function<void(const QString &)>;

  // `access` (optional) learns every file the user picks, so that the image block may show it.
  UploadImageMenu(Colors colors, double width, Callback onSubmit, Callback onUpload, ImageFilePicker &picker,
                  LocalImageAccess *access = nullptr, QWidget *parent = nullptr);

  static constexpr int menuHeight = 240;
  // Three tenths of the width of the window that holds `inWindow`: the popup is sized by the
  // window, not by the note, so it keeps one size whichever pane shows the note.
  static double widthFor(const QWidget &inWindow);

  // For the views around it and for tests.
  QTabBar *tabs() const { return _tabs; }
  QLineEdit *addressField() const { return _address; }
  QToolButton *fileArea() const { return _fileArea; }
  QPushButton *uploadButton() const { return _uploadButtons.first(); }
  QPushButton *clearButton() const { return _clear; }
  QLabel *invalidLinkLabel() const { return _invalid; }
  bool isAddressValid() const { return _valid; }
  const QString &chosenFile() const { return _chosenFile; }

  // Opens the platform picker; a non-empty result becomes the chosen file.
  void chooseFile();

 protected:
  void showEvent(QShowEvent *event) override;
  // Keys typed in the popup end here: the address field hands Enter on after using it, and the
  // note under the popup must not take it as a new line.
  void keyPressEvent(QKeyEvent *event) override;
  // The white card with its soft frame, under the tabs and fields.
  void paintEvent(QPaintEvent *event) override;

 private:
  QWidget *_buildFileTab();
  QWidget *_buildAddressTab();
  QPushButton *_buildUploadButton(QWidget *parent);
  void _submitAddress();
  void _upload();
  void _setValid(bool valid);
  void _showChosenFile();

  Colors _colors;
  Callback _onSubmit;
  Callback _onUpload;
  ImageFilePicker &_picker;
  LocalImageAccess *_access;
  QTabBar *_tabs = nullptr;
  QStackedWidget *_pages = nullptr;
  QToolButton *_fileArea = nullptr;
  QLineEdit *_address = nullptr;
  QPushButton *_clear = nullptr;
  QLabel *_invalid = nullptr;
  QList<QPushButton *> _uploadButtons;
  bool _valid = true;
  QString _chosenFile;
};
