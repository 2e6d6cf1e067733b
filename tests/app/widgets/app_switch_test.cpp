// The app's switch as a person meets it without a mouse or without sight: Tab reaches it and shows
// its focus ring (a click does not), Space turns it over, a screen reader finds a check box with
// its state, title and subtitle; and the row around it, which a tap anywhere turns over unless the
// switch is disabled.
#include "app/widgets/app_switch.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include "app/theme/app_theme.h"
#include "app/theme/theme_style.h"
#include "app/widgets/switch_row.h"

namespace app_switch_test {

struct Page {
  QWidget window;
  QLineEdit *field = new QLineEdit(&window);
  SwitchRow *row =
      new SwitchRow(QStringLiteral("Overwrite existing"), QStringLiteral("Merge instead of copying"), &window);
  AppSwitch *control = row->control();
  Page() {
    applyAppTheme(&window, buildAppTheme(Brightness::light));
    auto *column = new QVBoxLayout(&window);
    column->addWidget(field);
    column->addWidget(row);
    window.resize(420, 160);
    window.show();
    window.activateWindow();
    QCoreApplication::processEvents();
  }
  // Above the middle of the track, where the focus ring runs.
  QRgb ringPixel() const { return control->grab().toImage().pixel(control->width() / 2, 1) | 0xFF000000; }
};

TEST(AppSwitch, TabReachesItWithAFocusRingAndSpaceTurnsItOver) {
  Page p;
  EXPECT_EQ(p.control->size(), QSize(60, 40));
  const QRgb ringless = p.ringPixel();
  p.field->setFocus();
  QTest::keyClick(p.field, Qt::Key_Tab);
  ASSERT_TRUE(p.control->hasFocus());
  const ColorScheme &scheme = buildAppTheme(Brightness::light).scheme;
  EXPECT_EQ(p.ringPixel(), scheme.secondary | 0xFF000000) << "the ring in the secondary colour";
  QTest::keyClick(p.control, Qt::Key_Space);
  EXPECT_TRUE(p.control->isChecked());
  QTest::keyClick(p.control, Qt::Key_Space);
  EXPECT_FALSE(p.control->isChecked());

  // A click gives the focus too, without the ring.
  p.field->setFocus();
  QTest::mouseClick(p.control, Qt::LeftButton);
  EXPECT_TRUE(p.control->isChecked());
  EXPECT_TRUE(p.control->hasFocus());
  EXPECT_EQ(p.ringPixel(), ringless);
}

TEST(AppSwitch, AScreenReaderFindsACheckBoxWithItsStateTitleAndSubtitle) {
  Page p;
  QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(p.control);
  ASSERT_NE(a11y, nullptr);
  EXPECT_EQ(a11y->role(), QAccessible::CheckBox);
  EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Overwrite existing"));
  EXPECT_EQ(a11y->text(QAccessible::Description), QStringLiteral("Merge instead of copying"));
  EXPECT_TRUE(a11y->state().checkable);
  EXPECT_TRUE(a11y->state().focusable);
  EXPECT_FALSE(a11y->state().checked);
  p.control->setChecked(true);
  EXPECT_TRUE(a11y->state().checked);
}

TEST(SwitchRow, ATapAnywhereOnTheRowTurnsItsSwitchOverUnlessItIsDisabled) {
  Page p;
  int changes = 0;
  QObject::connect(p.control, &AppSwitch::toggled, [&changes] { ++changes; });
  QTest::mouseClick(p.row, Qt::LeftButton, {}, QPoint(20, p.row->height() / 2));
  EXPECT_TRUE(p.control->isChecked());
  QTest::mouseClick(p.control, Qt::LeftButton);
  EXPECT_FALSE(p.control->isChecked());
  EXPECT_EQ(changes, 2);
  p.control->setEnabled(false);
  QTest::mouseClick(p.row, Qt::LeftButton, {}, QPoint(20, p.row->height() / 2));
  QTest::mouseClick(p.control, Qt::LeftButton);
  QTest::keyClick(p.control, Qt::Key_Space);
  EXPECT_FALSE(p.control->isChecked());
  EXPECT_EQ(changes, 2);
}

}  // namespace app_switch_test
