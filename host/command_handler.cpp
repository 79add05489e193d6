#include "host/command_handler.h"

#include "host/local_file_commands.h"
#include "host/open_commands.h"
#include "host/upload_file.h"

namespace host {

shell::CommandRegistry host_commands() {
  shell::CommandRegistry commands;
  commands.add("read_local_file", read_local_file_command());
  commands.add("file_size", file_size_command());
  commands.add("upload_file", upload_file_command());
  commands.add("open_path_external", open_path_external_command());
  commands.add("reveal_in_file_manager", reveal_in_file_manager_command());
  return commands;
}

}  // namespace host
