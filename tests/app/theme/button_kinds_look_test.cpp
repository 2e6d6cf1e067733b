// The button kinds as the window draws them, in every palette and both brightnesses, read with
// the inspector: each kind's box, label and outline in the theme's roles; a kind given to a button
// the window has already drawn; and a flat button, which draws no box of its own.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <optional>

#include "app/theme/app_theme.h"
#include "app/theme/button_kind.h"
#include "app/theme/theme_style.h"
#include "tests/support/pixel_contrast.h"
#include "tests/support/widget_inspector.h"

namespace button_kinds_look_test {

using widget_inspector::InspectedWidget;
using widget_inspector::WindowInspection;

struct KindCase {
  const char *name;
  std::optional<ButtonKind> kind;
  bool error = false;
  bool flat = false;
  const char *fill;  // the role behind the label
  const char *edge;  // the role of the left edge: the outline, or what is behind the button
  const char *ink;   // the role of the label; none: any readable colour
};

const KindCase cases[] = {
    {"filled", ButtonKind::filled, false, false, "primary", "primary", "onPrimary"},
    {"filledError", ButtonKind::filled, true, false, "error", "error", "onError"},
    {"outlined", ButtonKind::outlined, false, false, "pageBackground", "outline", nullptr},
    {"outlinedError", ButtonKind::outlined, true, false, "pageBackground", "error", "error"},
    {"text", ButtonKind::text, false, false, "pageBackground", "pageBackground", nullptr},
    {"textError", ButtonKind::text, true, false, "pageBackground", "pageBackground", "error"},
    {"plain", std::nullopt, false, false, "surfaceContainerHigh", "surfaceContainerHigh", nullptr},
    {"flat", std::nullopt, false, true, "pageBackground", "pageBackground", nullptr},
};

TEST(ButtonKinds, EachKindIsDrawnInItsRolesInEveryTheme) {
  for (const AppPalette palette : allAppPalettes)
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      SCOPED_TRACE(appPaletteName(palette).toStdString() + (brightness == Brightness::dark ? " dark" : " light"));
      QWidget window;
      applyAppTheme(&window, buildAppTheme(brightness, palette));
      auto *column = new QVBoxLayout(&window);
      for (const KindCase &c : cases) {
        auto *button = new QPushButton(QStringLiteral("Empty trash"), &window);
        button->setObjectName(QString::fromLatin1(c.name));
        if (c.kind) setButtonKind(button, *c.kind, c.error);
        button->setFlat(c.flat);
        column->addWidget(button);
      }
      // A dialog's buttons are drawn as they join their box: the kind comes after.
      auto *box = new QDialogButtonBox(&window);
      column->addWidget(box);
      window.resize(320, 480);
      window.show();
      QPushButton *late = box->addButton(QStringLiteral("Verify"), QDialogButtonBox::AcceptRole);
      late->setObjectName(QStringLiteral("late"));
      QCoreApplication::processEvents();
      setButtonKind(late, ButtonKind::filled);

      const WindowInspection look(&window);
      for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        const InspectedWidget *b = look.named(QString::fromLatin1(c.name));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->buttonKind.toStdString(), c.kind ? buttonKindName(*c.kind) : "");
        EXPECT_EQ(b->errorColours, c.error);
        EXPECT_TRUE(b->fill.is(c.fill)) << b->fill.name().toStdString();
        EXPECT_TRUE(b->edge.is(c.edge)) << b->edge.name().toStdString();
        if (c.ink) {
          EXPECT_TRUE(b->ink.is(c.ink)) << b->ink.name().toStdString();
        }
        // A filled label is the palette's on-colour (white on some light accents reads at 3:1); the
        // quiet kinds' labels are the theme's readable ink.
        if (c.kind != ButtonKind::filled) {
          EXPECT_GE(pixel_contrast::contrast(b->fill.rgb, b->ink.rgb), 4.5) << "a readable label";
        }
      }
      const InspectedWidget *late_ = look.named(QStringLiteral("late"));
      ASSERT_NE(late_, nullptr);
      EXPECT_TRUE(late_->fill.is("primary")) << late_->fill.name().toStdString();
      EXPECT_TRUE(late_->ink.is("onPrimary")) << late_->ink.name().toStdString();
    }
}

}  // namespace button_kinds_look_test
