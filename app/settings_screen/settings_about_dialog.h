#pragma once
// The settings page's about dialog: the wordmark with the version under it, the app's description
// (320 wide), the publisher row, "Open-source licenses" (closes it and shows the licence page) and
// OK.
class QDialog;
class QWidget;

// Opens the dialog over `parent`'s window and returns it (it deletes itself once closed).
QDialog *showSettingsAboutDialog(QWidget *parent);
