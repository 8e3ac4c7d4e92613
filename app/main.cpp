/*
 * Hands the command line to tarvo::app_main and returns its result as the exit status.
 */
#include "main/app_main.h"

int main(int argc, char** argv) { return tarvo::app_main(argc, argv); }
