#pragma once
// The home window's controller as the import and backup commands see it.
class ShellCommandHost;
class ShellController;

// An adapter over `controller` that is the controller's child: it lives as long as the controller,
// and its lifetime is the controller's.
ShellCommandHost &shellCommandHost(ShellController &controller);
