// The record image decoders: each turns the binary data of every record of
// one type into that record object's `bitmap` (gray images one byte per
// pixel, colour ones three) and marks the type decoded in `images_decoded`.
// A record whose data are missing or do not decode keeps an empty bitmap
// and the others are decoded all the same. A record whose decode does not
// fit within the transaction's decoded-image budget beside the images held
// (DecodedImageBudget) keeps an empty bitmap and is marked over the budget.
// Running out of memory raises std::bad_alloc out of the decoder before its
// type is marked decoded.
#pragma once

namespace plavex {

// Gray and colour image records: raw, WSQ, JPEG, JPEG 2000 and PNG data,
// chosen by the record's compression text.
void DecodeType3Images();
void DecodeType4Images();
void DecodeType7Images();
void DecodeType10Images();
void DecodeType13Images();
void DecodeType14Images();
void DecodeType15Images();
void DecodeType16Images();
void DecodeType17Images();
void DecodeType19Images();
void DecodeType20Images();

// Bi-level records: packed bits and Group 4 fax data.
void DecodeType5Images();
void DecodeType6Images();
void DecodeType8Images();

// Type-99 data is never decoded: does nothing, and leaves the type's
// images_decoded at 0.
void DecodeType99Images();

// Gives every Type-9 record the image of the fingerprint record with the
// same IDC (Types 4, 13, 14, 15, 19; the last match wins), with its
// minutiae, cores and deltas drawn on it when FMT is "S".
void BuildType9MinutiaeImages();

// Runs the decoder of `record_type` (BuildType9MinutiaeImages for Type-9),
// whatever images_decoded says: the caller decides whether it is due.
// Returns false, and does nothing, for a type that has no decoder
// (1, 2, 11, 12, 18, 21, 22, 98 and anything that is no record type).
bool decode_images_of_type(int record_type);

}  // namespace plavex
