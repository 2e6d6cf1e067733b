#pragma once
// The entry point of the App library; the executable in runner/ only calls this.

int marlowenMain(int argc, char **argv);
