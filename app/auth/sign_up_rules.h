#pragma once
// The rules of the sign-up form: the password score (0 to 3), when the form may be sent, and the
// user metadata sent with it.
#include <QString>

#include "engine/infra/json.h"

int passwordScore(const QString &password);

struct SignUpForm {
  QString firstName, infix, lastName, email, password;
  bool termsAccepted = false;
  bool privacyAccepted = false;
};

bool canSubmitSignUp(const SignUpForm &form);
Json signUpMetadata(const SignUpForm &form, const QString &language);
