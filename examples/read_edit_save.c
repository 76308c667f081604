/*
 * read_edit_save: libplavex used from a program of your own.
 *
 * Loads a transaction, prints its transaction control number (TCN, field
 * 1.009), decodes the image of its first fingerprint record, gives it a new
 * TCN and saves it under another name.
 *
 *   cc examples/read_edit_save.c -o read_edit_save $(pkg-config --cflags --libs plavex)
 *   ./read_edit_save input/sample.nist ./edited.nist
 */
#include <stdint.h>
#include <stdio.h>

#include <plavex.h>

/* Every call that fails leaves its reason in ReadPlavexLastErrorMessage(). */
static int fail(const char *what) {
  fprintf(stderr, "%s: %s\n", what, ReadPlavexLastErrorMessage());
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s INPUT OUTPUT\n", argv[0]);
    return 2;
  }
  /* Report mode 1 would also show each error in a dialog when a display is open. */
  SetPlavexErrorReportMode(0);

  if (!ReadNISTFromFile(argv[1])) return fail(argv[1]);

  /* Type-1 has no IDC: pass -1. The text stays valid until the next call. */
  const char *tcn = ReadRecordTxtField(1, -1, 9, NULL);
  if (!tcn) return fail("TCN");
  printf("TCN: %s\n", tcn);

  /* Records are addressed by type and IDC; take the first fingerprint. */
  if (ReadNumberOfRecords(4) < 1) {
    fprintf(stderr, "%s: no Type-4 record\n", argv[1]);
    return 1;
  }
  const int32_t idc = ReadIDCofRecord(4, 1);
  int32_t width, height;
  uint8_t *pixels; /* planar RGB (the red plane first), owned by the library */
  if (!CreateImageFromRecordBinaryField(4, idc, &width, &height, &pixels)) return fail("Type-4 image");
  /* Type-4 images are grey, so the red plane holds every grey level. */
  const int64_t count = (int64_t)width * height;
  uint64_t sum = 0;
  for (int64_t i = 0; i < count; ++i) sum += pixels[i];
  printf("Type-4 record %d: %d x %d pixels, mean grey level %d\n", (int)idc, (int)width, (int)height,
         count > 0 ? (int)(sum / (uint64_t)count) : 0);

  if (!InsertRecordTxtField(1, -1, 9, NULL, "EDITED-0001")) return fail("new TCN");
  if (!WriteNISTToFile(argv[2])) return fail(argv[2]);
  printf("saved %s with TCN %s\n", argv[2], ReadRecordTxtField(1, -1, 9, NULL));
  return 0;
}
