#include "solve/mps_text.hpp"

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string gzip(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string reason_of(const auto& call) {
  try {
    call();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no fault";
}

TEST(GunzipBounded, ReadsWholeStreamsAndStopsAtTheLimit) {
  const std::string text = "NAME          TINY\n" + std::string(100000, '*') + "\n";
  const std::string packed = gzip(text);
  ASSERT_TRUE(talvorin::is_gzip(packed));
  EXPECT_FALSE(talvorin::is_gzip(text));
  EXPECT_EQ(talvorin::gunzip_bounded(packed, text.size()), text);
  // Two members one after the other, as `cat a.gz b.gz` makes them.
  EXPECT_EQ(talvorin::gunzip_bounded(packed + gzip("more\n"), 1 << 20), text + "more\n");
  // A small file that decompresses far past the limit stops there.
  EXPECT_EQ(
      reason_of([&] { talvorin::gunzip_bounded(packed, text.size() - 1); }),
      "it decompresses to more than " + std::to_string(text.size() - 1) + " bytes, the limit");
  EXPECT_EQ(
      reason_of([&] { talvorin::gunzip_bounded(packed.substr(0, packed.size() / 2), 1 << 20); }),
      "gzip data cut short");
  std::string damaged = packed;
  damaged[damaged.size() / 2] = static_cast<char>(~damaged[damaged.size() / 2]);
  damaged[damaged.size() / 2 + 1] = static_cast<char>(~damaged[damaged.size() / 2 + 1]);
  EXPECT_NE(reason_of([&] { talvorin::gunzip_bounded(damaged, 1 << 20); }), "no fault");
}

const std::string model_rows =
    "ROWS\n N  COST\n L  LIM\nCOLUMNS\n    X         COST      1.0\n    X         LIM       1.0\n"
    "RHS\n    RHS       LIM       4.0\nENDATA\n";

// OBJSENSE on its own line or with its value, both spellings, CR LF line
// ends; the section becomes comments of the same lengths, so that CLP's
// line numbers stay the file's.
TEST(CheckMpsText, ReadsTheObjectiveSenseWhereverItsValueStands) {
  const struct {
    std::string sense;
    bool maximise;
  } cases[] = {
      {"OBJSENSE\n    MAX\n", true},
      {"OBJSENSE\n    MAXIMIZE\n", true},
      {"OBJSENSE    MAX\n", true},
      {"OBJSENSE MAXIMIZE\r\n", true},
      {"OBJSENSE\r\n    MIN\r\n", false},
      {"OBJSENSE\n    MINIMIZE\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    const std::string text = "NAME          S\n" + c.sense + model_rows;
    const talvorin::CheckedMps checked = talvorin::check_mps_text(text);
    EXPECT_EQ(checked.maximise, c.maximise) << c.sense;
    ASSERT_EQ(checked.text.size(), text.size()) << c.sense;
    EXPECT_EQ(checked.text.find("OBJSENSE"), std::string::npos) << checked.text;
    EXPECT_TRUE(checked.text.ends_with(model_rows));
  }
}

TEST(CheckMpsText, RefusesWhatClpsReaderMishandlesAndWhatIsNoLinearProgram) {
  const std::string longest_field(127, 'F');
  const std::string fixed_long_name =
      "line 3: a name of more than 8 bytes in column 15 or 40 that ends the line, which "
      "CLP's reader of fixed-format files cannot take";
  const std::string no_name = "no NAME line first, which CLP's reader needs to read it as MPS";
  const std::string fixed_bounds_tab =
      "line 3: a tab past column 24, or in a line of more than 80 bytes, in a BOUNDS line, "
      "which CLP's reader of fixed-format files cannot take";
  const struct {
    std::string text;
    std::string reason;
  } cases[] = {
      {"NAME\n" + std::string(255, '*') + "\n", "no fault"},
      // CLP's reader reads a comment line too.
      {"NAME\n" + std::string(256, '*') + "\n",
       "line 2: longer than 255 bytes, more than CLP's reader takes"},
      {"NAME\n " + std::string(255, 'x') + "\n",
       "line 2: longer than 255 bytes, more than CLP's reader takes"},
      {"NAME\n    " + longest_field + " COST 1\n", "no fault"},
      {"NAME\n    " + longest_field + "F COST 1\n",
       "line 2: a name or value longer than 127 bytes, more than CLP's reader takes"},
      {"NAME          " + std::string(128, 'N') + "\n",
       "line 1: a name or value longer than 127 bytes, more than CLP's reader takes"},
      {"NAME          " + std::string(70, 'N') + " " + std::string(70, 'M') + " x\n",
       "line 1: a name or value longer than 127 bytes, more than CLP's reader takes"},
      {std::string("NAME\n\0", 6), "no MPS text: it holds a NUL byte"},
      // Bytes that CLP's reader runs past the end of a field on.
      {"NAME\n    X  CO\xad\xab\xdf\xdc"
       "1.0\n",
       "line 2: a byte 0xAD, which is not printable ASCII"},
      {"NAME\n    X  COST\x01 1.0\n", "line 2: a byte 0x01, which is not printable ASCII"},
      {"NAME\r\n\tX\tCOST\t1.0\r\n", "no fault"},
      {"NAME\nOBJSENSE\nROWS\n", "line 2: OBJSENSE without MIN or MAX"},
      {"NAME\nOBJSENSE\n", "line 2: OBJSENSE without MIN or MAX"},
      {"NAME\nOBJSENSE\n    UP\n", "line 3: OBJSENSE takes MIN or MAX, not 'UP'"},
      {"COLUMNS\n    M1 'MARKER' 'INTORG'\n",
       "line 2: not a linear program: it marks integer columns ('MARKER')"},
      {"COLUMNS\n    X  LI'MARKER'1.0\n",
       "line 2: not a linear program: it marks integer columns ('MARKER')"},
      {"BOUNDS\n UI BND X 4\n",
       "line 2: not a linear program: bound type UI makes a column integer"},
      {"BOUNDS\n SC BND X 4\n",
       "line 2: not a linear program: bound type SC makes a column integer"},
      {"NAME\nBOUNDS\n UP BND X 4\n", "no fault"},
      {"QSECTION\n",
       "line 1: not a linear program: it has a quadratic objective or constraint "
       "(QSECTION)"},
      {"QCMATRIX  LIM\n",
       "line 1: not a linear program: it has a quadratic objective or "
       "constraint (QCMATRIX)"},
      {"CSECTION\n", "line 1: not a linear program: it has a conic section (CSECTION)"},
      // Known by the start of the name, as CLP's reader knows them.
      {"QUADOBJNN\n",
       "line 1: not a linear program: it has a quadratic objective or constraint (QUADOBJ)"},
      {"OBJSENSEMAX\n", "line 1: an unknown section OBJSENSEMAX"},
      {"SOS\n", "line 1: not a linear program: it has special ordered sets (SOS)"},
      // A file that does not begin with NAME is read as a table of counts.
      {"ROWS\n N  COST\n", "line 1: " + no_name},
      {"* made by hand\nRHS\n1\n", "line 2: " + no_name},
      {"* a blank line is a card\n\nNAME\n", "line 2: " + no_name},
      {"NAMEFREE\n", "no fault"},
      {"* nothing but comments\n", "no fault"},
      {"OBJSENSE\n    MAX\nNAME\n", "no fault"},
      // Fixed format: a name of more than 8 bytes in column 15 or 40 that
      // ends the line sends CLP's reader through a null pointer; with FREE
      // on the NAME line, or a value after the name, it is read as any name.
      {"NAME\nBOUNDS\n FR BND       X1\n", "no fault"},
      {"NAME\nBOUNDS\n FR BND       LONGCOLUMN\n", fixed_long_name},
      {"NAME\nBOUNDS\n FR BND       LONGCOLUMN  \r\n", fixed_long_name},
      {"NAME          LP  FREE\nBOUNDS\n FR BND       LONGCOLUMN\n", "no fault"},
      {"* comment\nNAME          LP  FREE\nBOUNDS\n FR BND       LONGCOLUMN\n", "no fault"},
      {"NAME\nRHS\n              ROW1234567\n", fixed_long_name},
      {"NAME\nCOLUMNS\n    X         ROW1      1.0            ROW123456\n", fixed_long_name},
      {"NAME\nCOLUMNS\n    X         ROW1      1.0            ROW123456 2.0\n", "no fault"},
      // A lone sign is read with the field after it.
      {"NAME\nRHS\n    RHS       - 123456789\n", fixed_long_name},
      // Tabs in a BOUNDS line: to columns 2, 5, 15 and 25, and past that
      // to 1,000 bytes.
      {"NAME\nBOUNDS\n UP\tBND\tX\t4\n", "no fault"},
      {"NAME\nBOUNDS\n UP\tBND\tX\t4\t5\n", fixed_bounds_tab},
      {"NAME\nBOUNDS\n UP BND X\t4" + std::string(80, ' ') + "\n", "no fault"},
      {"NAME\nBOUNDS\n UP BND X\t" + std::string(80, '4') + "\n", fixed_bounds_tab},
      {"NAME\nBOUNDS\n FR\tBND\tLONGCOLUMN\n", fixed_long_name},
      {"NAME          LP  FREE\nBOUNDS\n UP\tBND\tX\t4\t5\n", "no fault"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reason_of([&] { talvorin::check_mps_text(c.text); }), c.reason) << c.text;
  }
}

}  // namespace
