/*
 * plavex.h - the C interface of libplavex.
 *
 * libplavex holds one ANSI/NIST-ITL transaction per process, in the
 * traditional (tagged/binary) encoding or the 2011 XML encoding, and gives
 * flat C access to it: load, query, decode images, create, edit and save.
 *
 * Conventions shared by every function:
 *  - Records are addressed by record type and IDC; Type-1 has no IDC (pass -1).
 *    Fields are addressed by number, or by -1 plus the field's mnemonic.
 *  - Failure values: 0 for actions, loaders, counts and refused inserts, NULL
 *    for texts and byte arrays, -1 for ReadIDCofRecord. Most failures leave
 *    their reason in ReadPlavexLastErrorMessage(); with report mode 1 (the
 *    default once the library is initialised) it is also shown in a modal
 *    dialog. A few refusals are silent (an IDC that no record carries).
 *    A call that runs out of memory returns its failure value with "Error:
 *    out of memory" and leaves the transaction as it was; that text is never
 *    shown in the dialog, which the toolkit could not build without memory.
 *  - Texts and buffers returned belong to the library and stay valid until the
 *    next call into it; never free them. Data passed in is copied.
 *  - Not thread-safe: enter the library from one thread at a time.
 */
#ifndef PLAVEX_H
#define PLAVEX_H

#include <stdint.h>

#if defined(PLAVEX_BUILDING)
#define PLAVEX_API __attribute__((visibility("default")))
#else
#define PLAVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Loading ------------------------------------------------------------ */

/* Loads a transaction from a file (".xml", in any case, selects the XML
 * encoding). 1 when the data was recognised and parsed (parse faults are
 * reported but still give 1), 0 on failure. A damaged traditional
 * transaction loads as far as it reads, and says so: a record that runs past
 * the end, fewer records than its CNT lists, bytes after the last record. */
PLAVEX_API int32_t ReadNISTFromFile(const char *file_name);
/* Loads a transaction from memory. The data is taken for XML when, after a
 * UTF-8 byte order mark and white space (space, tab, CR, LF), any of its
 * first five bytes stands where it stands in "<?xml" (a leading '<' is
 * enough), for the traditional encoding when it starts with "1.0". The bytes
 * are copied. */
PLAVEX_API int32_t ReadNISTFromMemory(const uint8_t *data, int32_t size);

/* ---- Creating and saving ------------------------------------------------ */

/* Starts a new transaction holding only a Type-1 record, in the encoding
 * chosen last: with SetAnsiNistItlVersion, or by a load (the encoding of the
 * transaction loaded). 1 on success. */
PLAVEX_API int32_t CreateNewNISTFile(void);
/* Writes the transaction to a file (in the XML encoding: the package as
 * ReadNISTByteArray returns it, and a success leaves the last error text as
 * it was). In the traditional encoding the name must hold a directory part
 * ("./out.nist", not "out.nist"), whose missing directories are created. 1 on
 * success, 0 on failure. */
PLAVEX_API int32_t WriteNISTToFile(const char *file_name);
/* The whole transaction as bytes (not NUL-terminated in the traditional
 * encoding), and its size. NULL / 0 when no transaction exists. */
PLAVEX_API const uint8_t *ReadNISTByteArray(void);
PLAVEX_API int32_t ReadSizeOfNISTByteArray(void);

/* ---- Record directory --------------------------------------------------- */

/* 1 when the transaction holds a record of the type, else 0. */
PLAVEX_API int32_t CheckIfRecordTypeExists(int32_t record_type);
/* Number of records of the type (Type-1: 1); 0 on failure. */
PLAVEX_API int32_t ReadNumberOfRecords(int32_t record_type);
/* IDC of the record at a 1-based index; -1 on failure or for Type-1. */
PLAVEX_API int32_t ReadIDCofRecord(int32_t record_type, int32_t record_index);

/* ---- Text fields -------------------------------------------------------- */

/* Value, mnemonic and description of one field, and their lengths in bytes.
 * record_field_name is read only when record_field_number is -1. */
PLAVEX_API const char *ReadRecordTxtField(int32_t record_type, int32_t idc,
                                          int32_t record_field_number,
                                          const char *record_field_name);
PLAVEX_API int32_t ReadSizeOfRecordTxtField(int32_t record_type, int32_t idc,
                                            int32_t record_field_number,
                                            const char *record_field_name);
/* The mnemonic reader takes no name: it addresses by number only. */
PLAVEX_API const char *ReadRecordTxtFieldName(int32_t record_type, int32_t idc,
                                              int32_t record_field_number);
PLAVEX_API int32_t ReadSizeOfRecordTxtFieldName(int32_t record_type, int32_t idc,
                                                int32_t record_field_number,
                                                const char *record_field_name);
PLAVEX_API const char *ReadRecordTxtFieldDescription(int32_t record_type, int32_t idc,
                                                     int32_t record_field_number,
                                                     const char *record_field_name);
PLAVEX_API int32_t ReadSizeOfRecordTxtFieldDescription(int32_t record_type, int32_t idc,
                                                       int32_t record_field_number,
                                                       const char *record_field_name);
/* Every field of a record as "Code,Value\n" lines. */
PLAVEX_API const char *ReadRecordExportedTxtFields(int32_t record_type, int32_t idc);
PLAVEX_API int32_t ReadSizeOfRecordExportedTxtFields(int32_t record_type, int32_t idc);

/* ---- Binary fields and images ------------------------------------------- */

/* The record's binary data (image bytes, field 999 of the tagged types). */
PLAVEX_API const uint8_t *ReadRecordBinaryField(int32_t record_type, int32_t idc);
PLAVEX_API int32_t ReadSizeOfRecordBinaryField(int32_t record_type, int32_t idc);
/* The record's image decoded to planar RGB (width*height red bytes, then
 * green, then blue). 1 on success with the outputs written, 0 otherwise. */
PLAVEX_API int32_t CreateImageFromRecordBinaryField(int32_t record_type, int32_t idc,
                                                    int32_t *width, int32_t *height,
                                                    uint8_t **pixels);
/* The record's image as an X11 Pixmap id, owned by the library; 0 on failure. */
PLAVEX_API int32_t CreateHBITMAPfromRecordBinaryField(int32_t record_type, int32_t idc);

/* ---- Editing ------------------------------------------------------------ */

/* In the traditional encoding an edit is refused, with nothing changed, when
 * the transaction would not read back after it: where a damaged transaction
 * stops the parse of the edited bytes before the record it writes, or where
 * a record that read before would be lost or read differently. An IDC names
 * the record the reads give (ReadIDCofRecord), whatever IDC its CNT entry
 * gives. */

/* Sets a text field; IDC -1 creates a new record. Returns the IDC of the
 * record written, 1 for a field changed in place, 0 on failure. An existing
 * Type-2 record gives its own IDC, so an edit of the Type-2 record of IDC 0
 * returns 0, the failure value, even when it succeeds: read the field back
 * to tell. In the XML encoding an item of a field is set by the field number
 * with the item's mnemonic ("NAM_NM4"); the result is the record's IDC
 * (Type-1: 1), or -1 when no record carries the IDC, and a success leaves
 * the last error text as it was. */
PLAVEX_API int32_t InsertRecordTxtField(int32_t record_type, int32_t idc,
                                        int32_t record_field_number,
                                        const char *record_field_name,
                                        const char *value);
/* Inserts or replaces a record's binary data. compression_code -1 lets
 * compression_name steer the size probe. data NULL is no data whatever the
 * size, and is never read: the record is written without data (in the
 * traditional encoding Types 3 to 8 refuse that). A data pointer with size 0
 * reads nothing: in the traditional encoding it is data of no bytes (an empty
 * field 999 in the tagged types), in the XML encoding no data. A negative
 * size with a data pointer is refused in the traditional encoding and is no
 * data in the XML encoding. Returns the IDC written, 0 on failure. */
PLAVEX_API int32_t InsertRecordBinaryFieldFromMemory(int32_t record_type, int32_t idc,
                                                     const uint8_t *data, int32_t size,
                                                     const char *compression_name,
                                                     int32_t compression_code,
                                                     int32_t width, int32_t height);
/* As above, from a file; the extension chooses the compression (in the XML
 * encoding the extension runs from the name's last full stop, so "/dir/.jpg"
 * is a JPEG). */
PLAVEX_API int32_t InsertRecordBinaryFieldFromFile(int32_t record_type, int32_t idc,
                                                   const char *file_name);
/* Removes a record. 1 when removed. In the XML encoding -1 when no record
 * carries the IDC, and 0 for Type-1 or a number that is no record type (the
 * latter after loading the records again). */
PLAVEX_API int32_t DeleteRecord(int32_t record_type, int32_t idc);

/* ---- Settings and errors ------------------------------------------------ */

/* Version year (1986, 1993 and 1997 select two-digit IDCs) and encoding of
 * the next new transaction (1 = XML; a later load chooses again). 1, or 0
 * when the library has no memory for its state. */
PLAVEX_API int32_t SetAnsiNistItlVersion(int32_t version, int32_t encoding);
/* 1: every error is also shown in a modal dialog; other values: silent.
 * 1, or 0 when the library has no memory for its state. */
PLAVEX_API int32_t SetPlavexErrorReportMode(int32_t mode);
/* 1: binary inserts read width and height from the image. Reset to 1 by
 * every load, new transaction and edit. 1, or 0 when the library has no
 * memory for its state. */
PLAVEX_API int32_t SetPlavexTryToDecodeBinaryField(int32_t flag);
/* The last error text ("OK. No error" after a passed check); never NULL. */
PLAVEX_API const char *ReadPlavexLastErrorMessage(void);

#ifdef __cplusplus
}
#endif

#endif /* PLAVEX_H */
