#pragma once
// The two rules every generated message method relies on: putting values into a text and
// picking the plural form.
#include <QString>
#include <QStringView>

#include <initializer_list>

// `pattern` with every {name} of `names` replaced by the value at the same position; a value
// is inserted as it is (never scanned again), an unknown {name} stays as written.
QString insertMessageValues(QStringView pattern, std::initializer_list<const char*> names,
                            std::initializer_list<QString> values);

// True when `count` takes the one form in the language `localeName`: exactly 1 always, any
// other count when the language's plural rules put it in the category "one" (0 in French
// and Portuguese).
bool usesOneForm(const QString& localeName, qint64 count);
