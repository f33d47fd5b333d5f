# Writes the header that holds s_ValidFCDigest and s_ValidFCToolSHA256. Run at
# build time with
#   -DDIGEST=<32 hex digits or empty> -DDIGEST_FILE=<file or empty>
#   -DSHA256=<64 hex digits or empty> -DSHA256_FILE=<file or empty>
#   -DTEMPLATE=<MyValidFCDigest.h.in> -DOUTPUT=<header>
# For each digest a file that exists wins (its first hex digits, so the
# output of md5sum or sha256sum works); then the value given; else all zeros,
# which no file has in practice, so every installation fails until a real
# digest is given. The header is rewritten only when its content changes.

# Sets out_var to the lower-case hex digest of `length` digits, from file or
# value; `what` names it in messages.
function(read_digest out_var file value length what)
  set(hex "")
  if(file AND EXISTS "${file}")
    file(READ "${file}" text)
    string(REGEX MATCH "[0-9a-fA-F]+" hex "${text}")
    string(LENGTH "${hex}" got)
    if(NOT got EQUAL length)
      message(FATAL_ERROR "${file} does not start with a ${length}-digit ${what} digest")
    endif()
  elseif(value)
    set(hex "${value}")
    string(LENGTH "${hex}" got)
    if(NOT hex MATCHES "^[0-9a-fA-F]+$" OR NOT got EQUAL length)
      message(FATAL_ERROR "the ${what} digest must be ${length} hexadecimal digits, not '${value}'")
    endif()
  else()
    string(REPEAT "0" ${length} hex)
  endif()
  string(TOLOWER "${hex}" hex)
  set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

read_digest(md5_hex "${DIGEST_FILE}" "${DIGEST}" 32 "MD5")
read_digest(ZV_FC_TOOL_SHA256_HEX "${SHA256_FILE}" "${SHA256}" 64 "SHA-256")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " ZV_FC_DIGEST_BYTES "${md5_hex}")
string(REGEX REPLACE ", $" "" ZV_FC_DIGEST_BYTES "${ZV_FC_DIGEST_BYTES}")
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
