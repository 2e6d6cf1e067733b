#pragma once
// The image entry of the slash menu: closes the menu and opens the image popup (pick a file or
// give a web address) where the menu stood. The picked file or address becomes an image block at
// the caret.
class EditorState;
class ImageFilePicker;
class LocalImageAccess;
class Overlay;
class SelectionMenuService;

// What the popup picks files with and which local files image blocks may read. The application
// sets it once at start (both must outlive every popup); without a picker the popup uses the
// toolkit's file dialog.
struct ImageMenuEnvironment {
  ImageFilePicker *picker = nullptr;
  LocalImageAccess *access = nullptr;
};
void setImageMenuEnvironment(ImageMenuEnvironment environment);
const ImageMenuEnvironment &imageMenuEnvironment();

void showImageMenu(Overlay &overlay, EditorState &editorState, SelectionMenuService &menuService);
