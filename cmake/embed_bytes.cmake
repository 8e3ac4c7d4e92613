# cmake -DINPUT=<file> -DOUTPUT=<file.inc> -P embed_bytes.cmake
#
# Writes the bytes of INPUT as a comma-separated list of unsigned char
# literals, followed by one zero byte, for an array initialiser.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "${bytes}0x00\n")
