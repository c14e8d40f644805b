// Vireka: the maintenance of a bulletin board's file areas.
#include "program/startup.h"

int main(int argc, char** argv) { return runVireka(argc, argv); }
