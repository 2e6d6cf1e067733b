#pragma once
// Raised when stored document JSON does not have the shape of a document: a value of the wrong
// JSON type where a node, its data, its children or a text operation's attributes are read.
#include <stdexcept>
#include <string>

class TypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
