/*
 * plavexdemo: the console client of libplavex.
 *
 * Loads "./libplavex.so" at run time, hands it "input/sample.nist" and prints
 * the fields of its records, record type by record type, through the query
 * exports alone: is the type present, how many records, the IDC of each, then
 * the fields of the record addressed by type and IDC.
 *
 * Build: cc -std=c11 -Iinclude demo/read_single_field.c -ldl
 * Run from a directory that holds libplavex.so and input/sample.nist.
 */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "plavex.h"

/* ---- The exports' function types ------------------------------------------
 * The program links nothing of the library, so it declares pointer types of
 * its own; the assertions keep each one equal to the header's prototype. */

typedef int32_t (*CreateNewNISTFile_t)(void);
/* Like the other typedefs, this one is written by hand to mirror plavex.h; the MATCHES_HEADER
   lines below fail the build if a parameter or return type drifts. */
typedef int32_t (*WriteNISTToFile_t)(const char *);
/* The byte-array and text exports return a pointer only; the matching ReadSizeOf… export gives its
   length by a separate call. */
typedef const uint8_t *(*ReadNISTByteArray_t)(void);
typedef int32_t (*ReadSizeOfNISTByteArray_t)(void);
typedef int32_t (*ReadNISTFromFile_t)(const char *);
typedef int32_t (*ReadNISTFromMemory_t)(const uint8_t *, int32_t);
typedef int32_t (*CheckIfRecordTypeExists_t)(int32_t);
typedef int32_t (*ReadNumberOfRecords_t)(int32_t);
typedef int32_t (*ReadIDCofRecord_t)(int32_t, int32_t);
/* The record type comes first, then an IDC (the demo passes -1 for Type-1), then a field number
   and a field name; the demo fills only one of the two addressing arguments, passing -1 or "" for
   the other. */
typedef const char *(*ReadRecordTxtField_t)(int32_t, int32_t, int32_t, const char *);
typedef int32_t (*ReadSizeOfRecordTxtField_t)(int32_t, int32_t, int32_t, const char *);
typedef const char *(*ReadRecordTxtFieldName_t)(int32_t, int32_t, int32_t);
typedef int32_t (*ReadSizeOfRecordTxtFieldName_t)(int32_t, int32_t, int32_t, const char *);
typedef const char *(*ReadRecordTxtFieldDescription_t)(int32_t, int32_t, int32_t, const char *);
typedef int32_t (*ReadSizeOfRecordTxtFieldDescription_t)(int32_t, int32_t, int32_t, const char *);
typedef const char *(*ReadRecordExportedTxtFields_t)(int32_t, int32_t);
typedef int32_t (*ReadSizeOfRecordExportedTxtFields_t)(int32_t, int32_t);
typedef const uint8_t *(*ReadRecordBinaryField_t)(int32_t, int32_t);
typedef int32_t (*ReadSizeOfRecordBinaryField_t)(int32_t, int32_t);
/* The last three arguments are out-parameters written by the library; the demo binds this export
   but never calls it. */
typedef int32_t (*CreateImageFromRecordBinaryField_t)(int32_t, int32_t, int32_t *, int32_t *, uint8_t **);
typedef int32_t (*InsertRecordBinaryFieldFromFile_t)(int32_t, int32_t, const char *);
typedef int32_t (*InsertRecordBinaryFieldFromMemory_t)(int32_t, int32_t, const uint8_t *, int32_t, const char *,
                                                       int32_t, int32_t, int32_t);
typedef int32_t (*InsertRecordTxtField_t)(int32_t, int32_t, int32_t, const char *, const char *);
typedef int32_t (*DeleteRecord_t)(int32_t, int32_t);
typedef int32_t (*SetPlavexErrorReportMode_t)(int32_t);
typedef const char *(*ReadPlavexLastErrorMessage_t)(void);

/* _Generic does not evaluate its operand, so no reference to the library's
 * symbols reaches the linker. */
#define MATCHES_HEADER(name) \
  _Static_assert(_Generic(&name, name##_t: 1, default: 0), #name " differs from plavex.h")

/* The type of &CreateNewNISTFile comes from plavex.h's declaration; if it is not compatible with
   CreateNewNISTFile_t, _Generic picks default, the assertion sees 0 and compilation stops with the
   export's name in the message. */
MATCHES_HEADER(CreateNewNISTFile);
MATCHES_HEADER(WriteNISTToFile);
MATCHES_HEADER(ReadNISTByteArray);
MATCHES_HEADER(ReadSizeOfNISTByteArray);
MATCHES_HEADER(ReadNISTFromFile);
MATCHES_HEADER(ReadNISTFromMemory);
MATCHES_HEADER(CheckIfRecordTypeExists);
MATCHES_HEADER(ReadNumberOfRecords);
MATCHES_HEADER(ReadIDCofRecord);
MATCHES_HEADER(ReadRecordTxtField);
MATCHES_HEADER(ReadSizeOfRecordTxtField);
MATCHES_HEADER(ReadRecordTxtFieldName);
MATCHES_HEADER(ReadSizeOfRecordTxtFieldName);
MATCHES_HEADER(ReadRecordTxtFieldDescription);
MATCHES_HEADER(ReadSizeOfRecordTxtFieldDescription);
MATCHES_HEADER(ReadRecordExportedTxtFields);
MATCHES_HEADER(ReadSizeOfRecordExportedTxtFields);
MATCHES_HEADER(ReadRecordBinaryField);
MATCHES_HEADER(ReadSizeOfRecordBinaryField);
MATCHES_HEADER(CreateImageFromRecordBinaryField);
MATCHES_HEADER(InsertRecordBinaryFieldFromFile);
MATCHES_HEADER(InsertRecordBinaryFieldFromMemory);
MATCHES_HEADER(InsertRecordTxtField);
MATCHES_HEADER(DeleteRecord);
MATCHES_HEADER(SetPlavexErrorReportMode);
MATCHES_HEADER(ReadPlavexLastErrorMessage);

/* ---- Program-wide state ---------------------------------------------------- */

static void *handle;
/* Holds dlerror's text from just after dlopen in main; nothing else reads it. */
static const char *error;

/* Each pointer starts null and is filled only by bind_exports through the bindings table;
   load_sample and print_report call through them only after binding has succeeded. */
static CreateNewNISTFile_t pCreateNewNISTFile;
static WriteNISTToFile_t pWriteNISTToFile;
static ReadNISTByteArray_t pReadNISTByteArray;
static ReadSizeOfNISTByteArray_t pReadSizeOfNISTByteArray;
static ReadNISTFromFile_t pReadNISTFromFile;
static ReadNISTFromMemory_t pReadNISTFromMemory;
static CheckIfRecordTypeExists_t pCheckIfRecordTypeExists;
static ReadNumberOfRecords_t pReadNumberOfRecords;
static ReadIDCofRecord_t pReadIDCofRecord;
static ReadRecordTxtField_t pReadRecordTxtField;
static ReadSizeOfRecordTxtField_t pReadSizeOfRecordTxtField;
static ReadRecordTxtFieldName_t pReadRecordTxtFieldName;
static ReadSizeOfRecordTxtFieldName_t pReadSizeOfRecordTxtFieldName;
static ReadRecordTxtFieldDescription_t pReadRecordTxtFieldDescription;
static ReadSizeOfRecordTxtFieldDescription_t pReadSizeOfRecordTxtFieldDescription;
static ReadRecordExportedTxtFields_t pReadRecordExportedTxtFields;
static ReadSizeOfRecordExportedTxtFields_t pReadSizeOfRecordExportedTxtFields;
static ReadRecordBinaryField_t pReadRecordBinaryField;
static ReadSizeOfRecordBinaryField_t pReadSizeOfRecordBinaryField;
static CreateImageFromRecordBinaryField_t pCreateImageFromRecordBinaryField;
static InsertRecordBinaryFieldFromFile_t pInsertRecordBinaryFieldFromFile;
static InsertRecordBinaryFieldFromMemory_t pInsertRecordBinaryFieldFromMemory;
static InsertRecordTxtField_t pInsertRecordTxtField;
static DeleteRecord_t pDeleteRecord;
static SetPlavexErrorReportMode_t pSetPlavexErrorReportMode;
static ReadPlavexLastErrorMessage_t pReadPlavexLastErrorMessage;

/* Filled in main as "input/" and then copied into filename, which gets "sample.nist" appended,
   giving "input/sample.nist". */
static char filedirectory[4096];
static char filename[4096];
/* Open only inside load_sample; every path out of it closes the stream and sets this back to NULL. */
static FILE *infp;
/* The length found by seeking to the end, already checked to be between 0 and INT32_MAX before it
   is stored. */
static int32_t size_of_byte_array;
static uint8_t *byte_array;
/* Bytes fread actually delivered; this count, not the measured length, is what the library
   receives. */
static int32_t n;

/* One report block at a time: clear_block empties it, append grows it, print_block writes it
   whole; the last byte is kept for the terminator, so a block holds at most 16383 characters. */
static char output_message[16384];
static size_t output_length;
/* The latest string returned by the library; every use appends or tests it before the next library
   call is made. */
static const char *nist_txt_field;
/* Scratch buffer shared by every my_itoa call; append_number copies the digits into the block
   before the buffer is reused. */
static char int_converted_to_string[64];
/* IDC of the record being reported, set once per record in report_records and read by
   append_line_head and by every field read for that record. */
static int32_t idc;
/* Binary field length for the current record, used only for the size line of Types 4 and 7. */
static int32_t size;

/* These counts are written through record_reports[].number_of_records and bound the record loop; a
   type that is never reported keeps its count at 0. */
static int32_t type_2_number_of_records;
static int32_t type_4_number_of_records;
static int32_t type_7_number_of_records;
static int32_t type_8_number_of_records;
static int32_t type_9_number_of_records;
static int32_t type_10_number_of_records;
static int32_t type_13_number_of_records;
static int32_t type_14_number_of_records;
static int32_t type_15_number_of_records;
static int32_t type_16_number_of_records;

/* Every export the program binds, in lookup order. All of them must resolve,
 * though only eight are ever called. */
struct binding {
  /* Exact export name handed to dlsym. */
  const char *name;
  /* bind_exports copies sizeof(void *) bytes into this address, so each slot must be one of the
     typed function-pointer variables above. */
  void *slot; /* address of the typed pointer variable */
};

/* The first entry that fails to resolve is the one reported, so this order decides which loader
   message appears when several exports are absent. */
static const struct binding bindings[] = {
    {"CreateNewNISTFile", &pCreateNewNISTFile},
    {"WriteNISTToFile", &pWriteNISTToFile},
    {"ReadNISTByteArray", &pReadNISTByteArray},
    {"ReadSizeOfNISTByteArray", &pReadSizeOfNISTByteArray},
    {"ReadNISTFromFile", &pReadNISTFromFile},
    {"ReadNISTFromMemory", &pReadNISTFromMemory},
    {"CheckIfRecordTypeExists", &pCheckIfRecordTypeExists},
    {"ReadNumberOfRecords", &pReadNumberOfRecords},
    {"ReadIDCofRecord", &pReadIDCofRecord},
    {"ReadRecordTxtField", &pReadRecordTxtField},
    {"ReadSizeOfRecordTxtField", &pReadSizeOfRecordTxtField},
    {"ReadRecordTxtFieldName", &pReadRecordTxtFieldName},
    {"ReadSizeOfRecordTxtFieldName", &pReadSizeOfRecordTxtFieldName},
    {"ReadRecordTxtFieldDescription", &pReadRecordTxtFieldDescription},
    {"ReadSizeOfRecordTxtFieldDescription", &pReadSizeOfRecordTxtFieldDescription},
    {"ReadRecordExportedTxtFields", &pReadRecordExportedTxtFields},
    {"ReadSizeOfRecordExportedTxtFields", &pReadSizeOfRecordExportedTxtFields},
    {"ReadRecordBinaryField", &pReadRecordBinaryField},
    {"ReadSizeOfRecordBinaryField", &pReadSizeOfRecordBinaryField},
    {"CreateImageFromRecordBinaryField", &pCreateImageFromRecordBinaryField},
    {"InsertRecordBinaryFieldFromFile", &pInsertRecordBinaryFieldFromFile},
    {"InsertRecordBinaryFieldFromMemory", &pInsertRecordBinaryFieldFromMemory},
    {"InsertRecordTxtField", &pInsertRecordTxtField},
    {"DeleteRecord", &pDeleteRecord},
    {"SetPlavexErrorReportMode", &pSetPlavexErrorReportMode},
    {"ReadPlavexLastErrorMessage", &pReadPlavexLastErrorMessage},
};

/* ---- The report's line tables ---------------------------------------------- */

struct field_line {
  /* Sent to ReadRecordTxtField as the field's name, and printed again in parentheses after the
     label. */
  const char *mnemonic;
  /* Text of the label only; it is never sent to the library. */
  const char *words;
};

/* Used only by the second Type-1 block; the first block counts field numbers 1 through 15 on its
   own and takes its labels from the library. */
static const struct field_line type1_lines[] = {
    {"LEN", "Logical record length"},
    {"VER", "Version number"},
    {"CNT", "File content"},
    {"TOT", "Type of transaction"},
    {"DAT", "Date"},
    {"PRY", "Priority"},
    {"DAI", "Destination agency identifier"},
    {"ORI", "Originating agency identifier"},
    {"TCN", "Transaction control number"},
    {"TCR", "Transaction control reference"},
    {"NSR", "Native scanning resolution"},
    {"NTR", "Nominal transmitting resolution"},
    {"DOM", "Domain name"},
    {"GMT", "Greenwich mean time"},
    {"DCS", "Directory of character sets"},
};

/* Type-2 fields are read by number; their labels are given whole. */
struct numbered_line {
  /* Sent as the field-number argument with an empty name. */
  int32_t field_number;
  /* Printed right after the "Type-2 (<idc>) " head, so it carries its own "record" wording. */
  const char *label;
};

/* Only this table's row count is stored in record_reports; append_type2_lines reads the rows
   directly. */
static const struct numbered_line type2_lines[] = {
    {1, "record Logical record length (LEN)"},
    {2, "record Image designation character (IDC)"},
    {30, "Type-2 record User-defined field #30"},
    {31, "Type-2 record User-defined field #31"},
    {32, "Type-2 record User-defined field #32"},
};

/* Type-4 has has_size_line set, so these fourteen lines are followed by one extra line with the
   binary field size. */
static const struct field_line type4_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"IMP", "Impression type"},
    {"FGP", "Finger position"},
    {"FGP1", "Known or most probable Finger position"},
    {"FGP2", "Second possible Finger position"},
    {"FGP3", "Third possible Finger position"},
    {"FGP4", "Fourth possible Finger position"},
    {"FGP5", "Fifth possible Finger position"},
    {"FGP6", "Sixth possible Finger position"},
    {"ISR", "Image scanning resolution"},
    {"HLL", "Horizontal line length"},
    {"VLL", "Vertical line length"},
    {"GCA", "Grayscale compression algorithm"},
};

/* Like Type-4, Type-7 also gets a trailing binary field size line. */
static const struct field_line type7_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"IMT", "Image type"},
    {"IMD", "Image description"},
    {"PCN", "Pattern classification"},
    {"IMR", "Image capture resolution"},
    {"HLL", "Horizontal line length"},
    {"VLL", "Vertical line length"},
    {"GCA", "Gray-scale compression algorithm"},
};

static const struct field_line type8_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"SIG", "Signature type"},
    {"SRT", "Signature representation type"},
    {"ISR", "Image scanning resolution"},
    {"HLL", "Horizontal line length"},
    {"VLL", "Vertical line length"},
};

/* The lines after FMT are printed only for the standard minutiae format. */
static const struct field_line type9_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"IMP", "Impression type"},
    {"FMT", "Minutiae format"},
    {"OFR", "Originating fingerprint reading system"},
    {"FGP", "Finger position"},
    {"FPC", "Fingerprint pattern classification"},
    {"CRP", "Core position"},
    {"DLT", "Delta(s) position"},
    {"MIN", "Number of minutiae"},
    {"RDG", "Minutiae ridge count indicator"},
    {"MRC", "Minutiae and ridge count data"},
};

static const struct field_line type10_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"IMT", "Image type"},
    {"SRC", "Source agency / ORI"},
    {"PHD", "Photo date"},
    {"HLL", "Horizontal line length"},
    {"VLL", "Vertical line length"},
    {"SLC", "Scale units"},
    {"HPS", "Horizontal pixel scale"},
    {"VPS", "Vertical pixel scale"},
    {"CGA", "Compression algorithm"},
    {"CSP", "Colorspace"},
    {"SAP", "Subject acquisition profile"},
    {"POS", "Subject pose"},
    {"POA", "Pose offset angle"},
    {"PXS", "Photo description"},
    {"PAS", "Photo acquisition source"},
    {"SQS", "Subject quality score"},
    {"SPA", "Subject pose angles"},
    {"SXS", "Subject facial description"},
    {"SEC", "Subject eye color"},
    {"SHC", "Subject hair color"},
    {"FFP", "Facial feature points"},
    {"DMM", "Device monitoring mode"},
    {"SMT", "NCIC designation code"},
    {"SMS", "SMT size"},
    {"SMD", "SMT descriptors"},
    {"COL", "Color"},
};

static const struct field_line type13_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"IMP", "Impression type"},
    {"SRC", "Source agency / ORI"},
    {"LCD", "Latent capture date"},
    {"HLL", "Horizontal line length"},
    {"VLL", "Vertical line length"},
    {"SLC", "Scale units"},
    {"HPS", "Horizontal pixel scale"},
    {"VPS", "Vertical pixel scale"},
    {"CGA", "Compression algorithm"},
    {"BPX", "Bits per pixel"},
    {"FGP", "Finger / palm position"},
    {"SPD", "Search position descriptors"},
    {"PPC", "Print position coordinates"},
    {"SHPS", "Scanned horizontal pixel scale"},
    {"SVPS", "Scanned vertical pixel scale"},
    {"COM", "Comment"},
};

static const struct field_line type14_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"IMP", "Impression type"},
    {"SRC", "Source agency / ORI"},
    {"TCD", "Tenprint capture date"},
    {"HLL", "Horizontal line length"},
    {"VLL", "Vertical line length"},
    {"SLC", "Scale units"},
    {"HPS", "Horizontal pixel scale"},
    {"VPS", "Vertical pixel scale"},
    {"CGA", "Compression algorithm"},
    {"BPX", "Bits per pixel"},
    {"FGP", "Finger position"},
    {"PPD", "Print position descriptors"},
    {"PPC", "Print position coordinates"},
    {"SHPS", "Scanned horizontal pixel scale"},
    {"SVPS", "Scanned vertical pixel scale"},
    {"AMP", "Amputated or bandaged"},
    {"COM", "Comment"},
    {"SEG", "Finger segment position(s)"},
    {"NQM", "NIST quality metric"},
    {"SQM", "Segmentation quality metric"},
    {"FQM", "Fingerprint quality metric"},
    {"ASEG", "Alternate finger segment position(s)"},
    {"DMM", "Device monitoring mode"},
};

static const struct field_line type15_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"IMP", "Impression type"},
    {"SRC", "Source agency/ORI"},
    {"PCD", "Palmprint capture date"},
    {"HLL", "Horizontal line length"},
    {"VLL", "Vertical line length"},
    {"SLC", "Scale units"},
    {"HPS", "Horizontal pixel scale"},
    {"VPS", "Vertical pixel scale"},
    {"CGA", "Compression algorithm"},
    {"BPX", "Bits per pixel"},
    {"PLP", "Palmprint position"},
    {"SHPS", "Scanned horizontal pixel scale"},
    {"SVPS", "Scanned vertical pixel scale"},
    {"COM", "Comment"},
    {"PQM", "Palmprint quality metric"},
    {"DMM", "Device monitoring mode"},
};

static const struct field_line type16_lines[] = {
    {"LEN", "Logical record length"},
    {"IDC", "Image designation character"},
    {"UDI", "User-Defined Image"},
    {"SRC", "Source Agency / ORI"},
    {"UTD", "User-Defined Testing Date"},
    {"HLL", "Horizontal Line Length"},
    {"VLL", "Vertical Line Length"},
    {"SLC", "Scale Units"},
    {"HPS", "Horizontal Pixel Scale"},
    {"VPS", "Vertical Pixel Scale"},
    {"CGA", "Compression Algorithm"},
    {"BPX", "Bits Per Pixel"},
    {"CSP", "Color Space"},
    {"SHPS", "Scanned Horizontal Pixel Scale"},
    {"SVPS", "Scanned Vertical Pixel Scale"},
    {"COM", "Comment"},
    {"UQS", "User-Defined Testing Image Quality Score"},
    {"DMM", "Device Monitoring Mode"},
};

/* Works only on true arrays; applied to a pointer, it would divide the pointer's size by the
   element size. */
#define COUNT_OF(table) (sizeof(table) / sizeof((table)[0]))

/* The record types after Type-1, in report order. */
struct record_report {
  /* Passed to CheckIfRecordTypeExists, ReadNumberOfRecords, ReadIDCofRecord and the field reads,
     and printed in every line head. */
  int32_t record_type;
  /* report_records stores the library's count through this pointer and then loops up to it. */
  int32_t *number_of_records;
  const struct field_line *lines; /* NULL for Type-2, which reads by number */
  /* Number of rows to print; for Type-2 it is the length of type2_lines, even though lines is
     NULL. */
  size_t line_count;
  /* When nonzero, the record's binary field size is appended after its field lines; only Types 4
     and 7 set it. */
  int has_size_line;
};

/* Blocks print in this order, each after its type's existence check; a type not listed here is
   never reported, even if the file holds it. */
static const struct record_report record_reports[] = {
    {2, &type_2_number_of_records, NULL, COUNT_OF(type2_lines), 0},
    {4, &type_4_number_of_records, type4_lines, COUNT_OF(type4_lines), 1},
    {7, &type_7_number_of_records, type7_lines, COUNT_OF(type7_lines), 1},
    {8, &type_8_number_of_records, type8_lines, COUNT_OF(type8_lines), 0},
    {9, &type_9_number_of_records, type9_lines, COUNT_OF(type9_lines), 0},
    {10, &type_10_number_of_records, type10_lines, COUNT_OF(type10_lines), 0},
    {13, &type_13_number_of_records, type13_lines, COUNT_OF(type13_lines), 0},
    {14, &type_14_number_of_records, type14_lines, COUNT_OF(type14_lines), 0},
    {15, &type_15_number_of_records, type15_lines, COUNT_OF(type15_lines), 0},
    {16, &type_16_number_of_records, type16_lines, COUNT_OF(type16_lines), 0},
};

/* ---- Putting a block together ---------------------------------------------- */

/* Decimal text of value, as "%d" writes it; NULL buffer gives NULL. */
static char *my_itoa(int32_t value, char *buffer) {
  /* A NULL result flows into append, which then adds nothing. */
  if (buffer == NULL) return NULL;
  snprintf(buffer, 12, "%d", (int)value); /* "-2147483648" and its NUL fit in 12 */
  return buffer;
}

/* Must run before every block; without it, text from the previous block would be printed again. */
static void clear_block(void) {
  output_message[0] = '\0';
  output_length = 0;
}

/* Appends what still fits: a text longer than the room left is cut, and a
 * missing answer of the library (NULL) appends nothing. */
static void append(const char *text) {
  if (text == NULL) return;
  /* output_length never exceeds sizeof output_message - 1, so this cannot wrap: with 16380
     characters used, room is 3 and appending "Type-" adds only "Typ". */
  const size_t room = sizeof output_message - 1 - output_length;
  size_t length = strlen(text);
  if (length > room) length = room;
  memcpy(output_message + output_length, text, length);
  output_length += length;
  /* The terminator is rewritten after every append, so the block is a valid string at any point,
     including after a cut. */
  output_message[output_length] = '\0';
}

static void append_number(int32_t value) { append(my_itoa(value, int_converted_to_string)); }

/* puts adds one line feed, so blocks that end in "\n" are followed by a blank line. */
static void print_block(void) { puts(output_message); }

/* "Type-<t> (<idc>) " before each line of a record block; lines after the
 * first begin with a line feed. */
static void append_line_head(int32_t record_type, size_t line_index) {
  /* Example: record type 4, idc 3, line index 2 gives "\nType-4 (3) ", while index 0 gives the
     same text without the leading line feed. */
  if (line_index > 0) append("\n");
  append("Type-");
  append_number(record_type);
  append(" (");
  append_number(idc);
  append(") ");
}

/* ---- The report ------------------------------------------------------------ */

static void report_type1(void) {
  /* Produces two blocks for the single Type-1 record: one read by field number, one by mnemonic. */
  clear_block();
  append("Type-1 record field values were read in cycle using field number\n\n");
  /* Each field number triggers three library calls, for description, name and value, and each
     result is appended before the next call replaces nist_txt_field. */
  for (int32_t field_number = 1; field_number <= 15; ++field_number) {
    append("Type-1 record ");
    nist_txt_field = pReadRecordTxtFieldDescription(1, -1, field_number, "");
    append(nist_txt_field);
    append(" (");
    nist_txt_field = pReadRecordTxtFieldName(1, -1, field_number);
    append(nist_txt_field);
    append(") = ");
    nist_txt_field = pReadRecordTxtField(1, -1, field_number, "");
    append(nist_txt_field);
    append("\n");
  }
  print_block();

  clear_block();
  append("Type-1 record field values were read using field names\n\n");
  for (size_t i = 0; i < COUNT_OF(type1_lines); ++i) {
    /* The field number is -1 and the mnemonic addresses the field; the IDC is -1 in both Type-1
       passes. */
    nist_txt_field = pReadRecordTxtField(1, -1, -1, type1_lines[i].mnemonic);
    /* The line feed goes before every line but the first, so the block has no trailing one and
       puts ends it. */
    if (i > 0) append("\n");
    append("Type-1 record ");
    append(type1_lines[i].words);
    append(" (");
    append(type1_lines[i].mnemonic);
    append(") = ");
    append(nist_txt_field);
  }
  print_block();
}

static void append_type2_lines(void) {
  for (size_t i = 0; i < COUNT_OF(type2_lines); ++i) {
    /* Reads the current record, selected by the global idc, by field number with an empty name. */
    nist_txt_field = pReadRecordTxtField(2, idc, type2_lines[i].field_number, "");
    append_line_head(2, i);
    append(type2_lines[i].label);
    append(" = ");
    append(nist_txt_field);
  }
}

static void append_mnemonic_lines(const struct record_report *report) {
  for (size_t i = 0; i < report->line_count; ++i) {
    const struct field_line *line = &report->lines[i];
    /* Reads by mnemonic with the field number set to -1, for the record with the current idc. */
    nist_txt_field = pReadRecordTxtField(report->record_type, idc, -1, line->mnemonic);
    /* Whether FMT is "S" is decided before the next library call. */
    const int standard_format = nist_txt_field != NULL && strcmp(nist_txt_field, "S") == 0;
    append_line_head(report->record_type, i);
    append("record ");
    append(line->words);
    append(" (");
    append(line->mnemonic);
    append(") = ");
    append(nist_txt_field);
    /* For Type-9, a FMT value other than "S", or no value at all, ends the record right after its
       FMT line: for a "U", only LEN, IDC, IMP and FMT are printed, and OFR through MRC are never
       read. */
    if (report->record_type == 9 && strcmp(line->mnemonic, "FMT") == 0 && !standard_format) break;
  }
  /* Index 1 is passed on purpose so the size line always starts on a new line, whatever the number
     of lines before it. */
  if (report->has_size_line) {
    /* The size is taken from the export for the current type and idc; the binary data itself is
       never fetched. */
    size = pReadSizeOfRecordBinaryField(report->record_type, idc);
    append_line_head(report->record_type, 1);
    append("record Size of binary field = ");
    append_number(size);
  }
}

static void report_records(const struct record_report *report) {
  *report->number_of_records = pReadNumberOfRecords(report->record_type);
  clear_block();
  append("Type-");
  append_number(report->record_type);
  append(" number of records = ");
  append_number(*report->number_of_records);
  print_block();

  /* Records are addressed from index 1 up to the count; a count of 0 or less prints only the count
     line. */
  for (int32_t index = 1; index <= *report->number_of_records; ++index) {
    /* Everything that follows reads this global rather than getting the IDC as an argument. */
    idc = pReadIDCofRecord(report->record_type, index);
    clear_block();
    /* A NULL lines pointer marks Type-2, which reads by field number instead of by mnemonic. */
    if (report->lines == NULL)
      append_type2_lines();
    else
      append_mnemonic_lines(report);
    print_block();
  }
}

static void print_report(void) {
  /* Only a return of exactly 1 counts as present; any other value skips that record type silently. */
  if (pCheckIfRecordTypeExists(1) == 1) report_type1();
  for (size_t i = 0; i < COUNT_OF(record_reports); ++i)
    if (pCheckIfRecordTypeExists(record_reports[i].record_type) == 1) report_records(&record_reports[i]);
}

/* ---- Binding and loading --------------------------------------------------- */

/* Resolves every export; on the first missing one the loader's text goes to
 * standard error as it is, and the run ends. */
static int bind_exports(void) {
  for (size_t i = 0; i < COUNT_OF(bindings); ++i) {
    /* The names are looked up in the handle from main's dlopen, so this must run after a
       successful load. */
    void *symbol = dlsym(handle, bindings[i].name);
    if (symbol == NULL) {
      /* dlerror describes the latest dl failure; when it gives NULL, the run still stops, just
         with nothing written. */
      const char *message = dlerror();
      if (message != NULL) fputs(message, stderr);
      return 0;
    }
    /* POSIX guarantees that a function's address survives the trip through
     * void *; copying the bytes keeps the conversion out of ISO C's way. */
    memcpy(bindings[i].slot, &symbol, sizeof symbol);
  }
  /* Reached only when every slot has been filled. */
  return 1;
}

/* Reads the sample into byte_array and hands it to the library; 0 when
 * nothing could be handed over, which ends the run before the report. */
static int load_sample(void) {
  /* Binary mode, so fread returns the bytes exactly as stored. */
  infp = fopen(filename, "rb");
  if (infp == NULL) {
    puts("Error: open file failed");
    return 0;
  }
  long measured = -1;
  /* If fseek fails, measured stays -1; if it succeeds, ftell may still give -1, and both cases are
     caught by the test below. */
  if (fseek(infp, 0, SEEK_END) == 0) measured = ftell(infp);
  /* The library takes a 32-bit length: a file it could not take, or one
   * that cannot be measured, is not handed over. */
  if (measured < 0 || measured > INT32_MAX || fseek(infp, 0, SEEK_SET) != 0) {
    puts("Error: reading file failed");
    fclose(infp);
    infp = NULL;
    return 0;
  }
  size_of_byte_array = (int32_t)measured;

  /* At least one byte, so that an empty file is not taken for a failed
   * allocation; the library is told the real length. */
  byte_array = malloc(size_of_byte_array > 0 ? (size_t)size_of_byte_array : 1);
  if (byte_array == NULL) {
    puts("Error: malloc for buffer failed");
    fclose(infp);
    infp = NULL;
    return 0;
  }
  /* A short read is reported, but the run goes on with the bytes that did arrive. */
  n = (int32_t)fread(byte_array, 1, (size_t)size_of_byte_array, infp);
  if (n != size_of_byte_array) puts("Error: reading file failed");
  fclose(infp);
  infp = NULL;

  /* A file that shrank since it was measured: only the bytes actually read
   * are handed over, never the unfilled rest of the buffer. */
  pReadNISTFromMemory(byte_array, n);
  /* Freed once ReadNISTFromMemory returns; nothing after this point reads byte_array. */
  free(byte_array);
  byte_array = NULL;
  return 1;
}

int main(void) {
  /* The name contains a slash, so dlopen treats it as a path relative to the current working
     directory; RTLD_LAZY resolves each function on its first call. */
  handle = dlopen("./libplavex.so", RTLD_LAZY);
  /* Read straight after dlopen, so the message, if any, belongs to this load. */
  error = dlerror();
  if (handle == NULL || error != NULL) {
    /* With no loader text, an empty line is printed instead. */
    puts(error != NULL ? error : "");
    return 1;
  }
  /* A missing export ends the run here, before the sample is looked for. */
  if (!bind_exports()) return 0;

  strcpy(filedirectory, "input/");
  strcpy(filename, filedirectory);
  strcat(filename, "sample.nist");
  /* F_OK only tests existence; load_sample still reports its own error if the file cannot be
     opened. */
  if (access(filename, F_OK) != 0) {
    puts("Error: file ./input/sample.nist does not exist.");
    return 0;
  }
  /* The report runs only when load_sample handed bytes to the library; whether the library
     accepted them shows up only through its answers. */
  if (load_sample()) print_report();
  return 0;
}
