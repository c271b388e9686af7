/*
 * Runs the program from start-up through the menu to its closing steps, and can put its subsystems
 * back to a fresh state.
 */
#include "app/program.h"

#include "accessories/calendar.h"
#include "files/safe_file.h"
#include "printing/printer_output.h"
#include "widgets/text_viewer.h"
#include "app/main_menu.h"
#include "app/startup.h"
#include "screen/console.h"
#include "screen/screen.h"
#include "records/customer_file.h"
#include "register/cash_register.h"
#include "reports/report_selection.h"

namespace kv {

void resetProgram() {
  resetConsole();
  resetScreenPrimitives();
  resetMainMenu();
  resetStartup();
  resetCustomers();
  resetCalendar();
  resetCashRegister();
  resetTextViewer();
  resetReportSelection();
  // Each subsystem's reset is called here.
}

void runProgram() {
  // Without a configuration file the run ends here, skipping the menu and the closing steps.
  if (!runStartup())
    return;
  showTitleScreen();
  runMainMenu();
  leaveProgram();
  printer().finish();
  flushHeldFiles();
}

}  // namespace kv
