/*
 * Grows a help text topic by topic until it reaches the size asked for, then closes it with the
 * searched topic and the end marker.
 */
#include "bench/help_files.h"

#include <cstdio>

namespace loridex::bench {

namespace {

void add_topic(std::string& file, std::string_view name) {
  file += "* ";
  file += name;
  file += "\r\n";
  // The literal is split after \xE4 because a hex escape takes in every hex digit that follows,
  // here the e.
  file +=
      "Mostra as informa\x87\xE4"
      "es do comando ";
  file += name;
  file += " e o que ele faz.\r\n\r\nUso:\r\n    ";
  file += name;
  file += " [unidade:][caminho] [/P] [/W]\r\n";
  file += "\"  /P   pausa depois de cada tela, espera uma tecla\"\r\n";
  file += "Exemplo: ";
  file += name;
  file += " C:\\RELAT\xE0RIOS, A:\r\n\r\n";
}

}  // namespace

std::string make_help_file(std::size_t bytes) {
  std::string file = "# Arquivo de ajuda: um t\xA2pico por comando.\r\n\r\n";
  char name[16];
  for (unsigned n = 1; file.size() < bytes; ++n) {
    std::snprintf(name, sizeof name, "CMD%05u", n);
    add_topic(file, name);
  }
  add_topic(file, kLastTopic);
  file += "**\r\n";
  return file;
}

}  // namespace loridex::bench
