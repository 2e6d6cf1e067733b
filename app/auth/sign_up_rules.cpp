/*
 * Scores passwords, decides whether the form may be sent and builds its metadata, all from the
 * arguments alone, so the screen can call the rules on each edit.
 */
#include "app/auth/sign_up_rules.h"

#include "app/data/account_records.h"

int passwordScore(const QString &password) {
  const qsizetype length = password.size();
  if (length < 8) return 0;
  // Length gives 1 or 2 points, letter with digit one more, any other character one more, up to 3:
  // "abcdefgh" scores 1, "abcdefg1" 2 and "abcdefg1!" 3. Letters outside A to Z, such as é, count
  // as other.
  int score = length >= 12 ? 2 : 1;
  bool letter = false, digit = false, other = false;
  for (const QChar c : password) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) letter = true;
    else if (u >= '0' && u <= '9') digit = true;
    else other = true;
  }
  if (letter && digit) ++score;
  if (other && score < 3) ++score;
  return std::min(score, 3);
}

bool canSubmitSignUp(const SignUpForm &form) {
  return !form.firstName.trimmed().isEmpty() && !form.lastName.trimmed().isEmpty() &&
         form.email.trimmed().contains(QLatin1Char('@')) && passwordScore(form.password) >= 1 && form.termsAccepted &&
         form.privacyAccepted;
}

Json signUpMetadata(const SignUpForm &form, const QString &language) {
  Json data = Json::object();
  data["first_name"] = toStd(form.firstName.trimmed());
  data["infix"] = toStd(form.infix.trimmed());
  data["last_name"] = toStd(form.lastName.trimmed());
  data["onboarded"] = false;
  data["lang"] = toStd(language);
  data["terms_version"] = currentTermsVersion;
  data["privacy_version"] = currentPrivacyVersion;
  return data;
}
