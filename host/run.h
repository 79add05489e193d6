#pragma once

namespace host {

// Assembles the application and runs it until it quits; every start-up failure ends the
// process with its message.
void run();

}  // namespace host
