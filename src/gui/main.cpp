// plk: the desktop wizard. A thin entry point over the application object.
#include "actions/action_table.h"
#include "gui/postlark_app.h"

int main(int argc, char** argv) {
  plk::CPostlarkApp app(plk::StandardActions());
  return app.Run(argc, argv);
}
