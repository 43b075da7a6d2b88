#!/bin/bash
# make-raw-fixtures.sh DIR
#
# Files of every RAW type, and a carving image that holds them, written into DIR:
#   raw-files/NAME.EXT  one file per type. Made by real tools wherever Debian
#                       has one: ImageMagick (JPEG, PNG, GIF, BMP, TIFF, PSD and
#                       the EPS TIFF preview), ghostscript (PDF, the EPS
#                       PostScript), zip, gzip, tar, gcab, sox (WAV, AU) and
#                       ffmpeg (AVI, MP4, MOV, 3GP, ASF, MP3, SWF); HTML, RTF
#                       and DXF are written as text. No tool makes the rest
#                       (OLE documents, CHM, DBX, DWG, EMF, FH11, Word 2, MDB,
#                       MIDI, OneNote, PST, RAR, Corel RIFF, Illustrator PDF,
#                       the EPS binary header): they are hand-built minimal
#                       files, byte by byte, in make-raw-handbuilt.py.
#   raw-carve.img       the files laid one after another at 4 KiB-aligned
#                       offsets, with zeros between them (an MDB is followed
#                       directly by the GIF, since zero pages would continue it)
#   raw-carve.txt       "NAME TYPE SECTOR SIZE" per file: where it lies and the
#                       size the search must give (the file's length; 1 MiB
#                       for OneNote, whose size nothing tells)
. "$(dirname "$0")/lib/fixture-lib.sh"
here=$(cd "$(dirname "$0")" && pwd)

dir=${1:?usage: make-raw-fixtures.sh DIR}
fixture_begin "$dir/raw-carve.img"
t=$fixture_tmp
f=$t/raw-files
mkdir -p "$f"
export SOURCE_DATE_EPOCH=1700000000

# Graphics.
convert -size 320x240 gradient:red-blue -fill white -draw "circle 160,120 200,150" -quality 85 "$f/photo.jpg"
# Larger than the analysers' 512 KiB read window, so that its walk crosses it.
convert -seed 7 -size 1400x1000 plasma:fractal -quality 97 "$f/large.jpg"
convert -size 200x150 gradient:green-yellow "$f/picture.png"
convert -size 120x90 gradient:blue-white "$f/anim.gif"
convert -size 100x80 gradient:red-black "$f/bitmap.bmp"
# Progressive (SOF2): several scans with their tables between them.
convert -seed 3 -size 300x200 plasma:fractal -interlace Plane -quality 90 "$f/progressive.jpg"
convert -size 100x80 gradient:red-black -compress none "$f/scan.tif"
# ImageMagick writes the directory after the strips; two pages, compressed.
convert -size 160x120 gradient:blue-yellow -size 90x60 gradient:green-white -compress lzw "$f/pages.tif"
convert -size 100x80 gradient:red-black "$f/layers.psd"

# Documents and PostScript.
cat > "$t/page.ps" <<'EOF'
%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 0 0 200 100
/Helvetica findfont 24 scalefont setfont 20 40 moveto (Korvix) show
newpath 10 10 moveto 190 90 lineto stroke showpage
EOF
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$f/report.pdf" "$t/page.ps"
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=eps2write -sOutputFile="$t/drawing.ps" "$t/page.ps"
convert -size 40x20 gradient:white-black -compress none "$t/preview.tif"
printf '<!DOCTYPE html>\n<html><head><title>Korvix</title></head>\n<body><p>%s</p></body>\n</html>' \
    "$(head -c 3000 /dev/zero | tr '\0' 'x')" > "$f/page.htm"
printf '{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs24 Hello {\\b bold} text.\\par}' > "$f/letter.rtf"
# As editors write them: a line end after the last tag or brace; escaped braces in the text.
printf '<!DOCTYPE html>\n<html><body><p>%s</p></body></html>\n' "$(head -c 700 /dev/zero | tr '\0' 'y')" > "$f/index.htm"
printf '{\\rtf1\\ansi\\f0 Braces \\{ and \\} and a backslash \\\\ in text.\\par}\r\n' > "$f/memo.rtf"
printf '  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  0\r\nENDSEC\r\n  0\r\nSECTION\r\n  2\r\nENTITIES\r\n  0\r\nLINE\r\n  8\r\n0\r\n 10\r\n0.0\r\n 20\r\n0.0\r\n 11\r\n10.0\r\n 21\r\n10.0\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n' > "$f/plan.dxf"

# Archives.
mkdir -p "$t/members"
fixture_text "$t/members/notes.txt" 300 notes
fixture_binary "$t/members/data.bin" 20000 7
(cd "$t/members" && echo "archive comment" | zip -q -z "$f/bundle.zip" notes.txt data.bin)
gzip -9 -n -c "$t/members/notes.txt" > "$f/notes.gz"
gzip -1 -n -c "$t/members/data.bin" > "$f/data.gz"
tar -C "$t/members" --format=ustar --mtime=@1700000000 -cf "$f/bundle.tar" notes.txt data.bin
gcab -c "$f/bundle.cab" "$t/members/notes.txt" "$t/members/data.bin" >/dev/null

# Multimedia.
sox -n -r 8000 -c 1 "$f/tone.wav" synth 0.5 sine 440
sox -n -r 8000 -c 1 "$f/tone.au" synth 0.5 sine 440
ff() { ffmpeg -v error -nostdin -y -fflags +bitexact "$@"; }
ff -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mpeg4 -flags +bitexact "$f/clip.avi"
ff -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mpeg4 -flags +bitexact "$f/clip.mp4"
ff -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v mpeg4 -flags +bitexact "$f/clip.mov"
ff -f lavfi -i testsrc=size=176x144:rate=5 -t 1 -c:v h263 -flags +bitexact "$f/clip.3gp"
ff -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v wmv2 -flags +bitexact "$f/clip.asf"
ff -f lavfi -i testsrc=size=64x48:rate=5 -t 1 -c:v flv1 -flags +bitexact "$f/clip.swf"
ff -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 -c:a libmp3lame -id3v2_version 3 -write_id3v1 1 \
    -metadata title=Tone "$f/tone.mp3"
# Without any tag, and with an ID3v2.4 tag.
ff -f lavfi -i sine=frequency=660:sample_rate=44100 -t 2 -c:a libmp3lame -id3v2_version 0 -write_id3v1 0 \
    "$f/untagged.mp3"
ff -f lavfi -i sine=frequency=550:sample_rate=22050 -t 1 -c:a libmp3lame -id3v2_version 4 \
    -metadata title=Tone -metadata artist=Korvix "$f/tagged24.mp3"

# Hand-built files, and the EPS binary header around ghostscript's PostScript
# and ImageMagick's TIFF preview.
python3 "$here/make-raw-handbuilt.py" "$f" "$t/drawing.ps" "$t/preview.tif"

# The carving image and its manifest.
python3 "$here/make-raw-handbuilt.py" --carve "$f" "$t/raw-carve.img" "$t/raw-carve.txt"
rm -rf "$dir/raw-files"
mv "$f" "$dir/raw-files"
mv "$t/raw-carve.txt" "$dir/raw-carve.txt"
mv "$t/raw-carve.img" "$dir/raw-carve.img"
