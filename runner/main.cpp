/*
 * Passes the command line unchanged to marlowenMain, whose result becomes the exit status.
 */
#include "app/app_entry.h"

int main(int argc, char **argv) { return marlowenMain(argc, argv); }
