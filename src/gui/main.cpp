// plk: the desktop wizard. A thin entry point over the application object.
#include "gui/postlark_app.h"

int main(int argc, char** argv) {
  plk::CPostlarkApp app;
  return app.Run(argc, argv);
}
