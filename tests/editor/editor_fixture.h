// Test support for the editor: boards as pictures (the shared helpers, with
// the empty board), whole files read and written, and a fresh folder for
// each test that writes files. Include after the editor's source.
#ifndef QUIBED_EDITOR_FIXTURE_H
#define QUIBED_EDITOR_FIXTURE_H

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "allegro_fixture.h"
#include "board_picture.h"

namespace quibedtest {

using quibtest::BoardPicture;
using quibtest::CodeOf;
using quibtest::LevelText;
using quibtest::Picture;
using quibtest::SetBoard;

using Rows = std::vector<std::string>;   // a board as seen, top row first
inline const Rows EMPTY_BOARD(MAP_H, std::string(MAP_W, '.'));

inline std::string ReadFile(const std::string &path)
{
   std::ifstream in(path, std::ios::binary);
   std::ostringstream s;
   s << in.rdbuf();
   return s.str();
}

inline void WriteFile(const std::string &path, const std::string &bytes)
{
   std::ofstream out(path, std::ios::binary);
   out << bytes;
}

// Allegro started, the board empty, item 0, and a folder of the test's own,
// removed with all it holds when the test ends.
class EditorTest : public ::testing::Test {
protected:
   std::string dir;

   void SetUp() override
   {
      quibtest::StartAllegro();
      SetBoard(EMPTY_BOARD);
      Current = 0;
      char name[] = "/tmp/quibed-test-XXXXXX";
      ASSERT_NE(mkdtemp(name), nullptr);
      dir = name;
   }

   void TearDown() override
   {
      std::string cmd = "rm -rf '" + dir + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
   }

   std::string Path(const std::string &name) { return dir + "/" + name; }
};

}  // namespace quibedtest

#endif
