#include "Tamblor.h"

int main(int argc, char** argv) { return tamblor::TamblorMain(argc, argv); }
