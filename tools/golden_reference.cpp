// A second, separate reading of the conversion, written apart from the
// converter and sharing none of its code or headers: stdio streams, fgetc and
// fread, printf for every number, the plain gathering loops for the normals.
// It made the golden files in tests/data once; it is kept to remake them.
//
//   golden_reference INPUT.3ds DATAFILE SHOWN_PATH > CONSOLE
//
// CONSOLE is what the converter writes to standard output when run as
// `meshvane SHOWN_PATH`. It reads only whole, well-formed inputs of at most
// 30000 vertices, 64000 faces and 120 corners per vertex: anything else stops
// it with status 99, so a golden file never rests on a choice made here.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Positions keep the width the file stores them in; ComputeFaceNormals widens them to double
// before it subtracts.
struct Point3D {
  float X, Y, Z;
};
struct Triangle {
  unsigned A, B, C;
};
struct Vector {
  double X, Y, Z;
};

// Tables of the current mesh. A later Vertex Array overwrites the positions and a later Face Array
// the faces and normals, so two Face Arrays in a row share one set of vertices. The lengths must
// match the limits checked in ReadVertexArray, ReadFaceArray and Gather.
Point3D vertex[30000];
Triangle face[64000];
Vector faceVect[64000];
Vector vertexVect[30000];
Vector mixFace[120];
unsigned vertexCount = 0;
// Set by the first Vertex Array and not cleared between objects.
bool vertexCountRead = false;
unsigned faceCount = 0;
// Filled entries of mixFace; must be zero whenever ComputeVertexNormals starts on a vertex.
unsigned refs = 0;
Vector tempVect1, tempVect2, tempVect;

FILE* infile = nullptr;
FILE* outfile = nullptr;
uint32_t fileSize = 0;
std::string tempName;

[[noreturn]] void Unsupported(const char* what) {
  fprintf(stderr, "golden_reference: %s\n", what);
  exit(99);
}

// ---- readers

unsigned char ReadChar() { return static_cast<unsigned char>(fgetc(infile)); }

// Low byte first: bytes 10 41 give 0x4110. The first byte is read in a statement of its own
// because C++ does not fix the order in which the operands of | are evaluated.
unsigned ReadInt() {
  unsigned temp = ReadChar();
  return temp | (static_cast<unsigned>(ReadChar()) << 8);
}

// Low half first, again one read per statement: 06 00 01 00 gives 6 + 65536 = 65542.
uint32_t ReadLong() {
  uint32_t low = ReadInt();
  uint32_t high = ReadInt();
  return (high << 16) + low;
}

// Copies the bits as they stand, so the machine must be little-endian like the file.
float ReadFloat() {
  float value;
  if (fread(&value, 4, 1, infile) != 1) Unsupported("a float cut short by the end of the file");
  return value;
}

// Leaves the stream just past the terminating zero, even for an empty name, which returns -1 with
// tempName empty.
int ReadLongName() {
  char temp_name[12];
  tempName = "";
  unsigned t = 0;
  unsigned char letter = ReadChar();
  if (letter == 0) return -1;
  temp_name[t] = static_cast<char>(letter);
  t++;
  do {
    // The terminator needs a place too: 11 characters and the zero fill the 12 bytes, while a
    // twelfth character brings t to 12 with no zero seen and stops here.
    if (t >= 12) Unsupported("an object name of more than 11 characters");
    letter = ReadChar();
    temp_name[t] = static_cast<char>(letter);
    t++;
  } while (letter != 0);
  tempName += temp_name;
  return 0;
}

// ---- mesh tables and normals

double GetLength(unsigned f) {
  double dsq = faceVect[f].X * faceVect[f].X + faceVect[f].Y * faceVect[f].Y;
  dsq = dsq + faceVect[f].Z * faceVect[f].Z;
  // False for NaN as well, so such a vector counts as length 0 and SetLength leaves it alone.
  if (dsq > 0) return sqrt(dsq);
  return 0.0;
}

bool SetLength(unsigned f, double newLength) {
  double oldLength = GetLength(f);
  // A vector this short keeps its raw value. Legs of 2^-17 at a right angle give a cross product
  // of 2^-34, about 5.8e-11, which is not scaled; legs of 2^-16 give 2^-32, about 2.3e-10, which
  // is.
  if (oldLength < 1e-10) return false;
  double scale = newLength / oldLength;
  faceVect[f].X = faceVect[f].X * scale;
  faceVect[f].Y = faceVect[f].Y * scale;
  faceVect[f].Z = faceVect[f].Z * scale;
  return true;
}

// Cross product of B - A and C - A, scaled to length 1: corners (0,0,0), (1,0,0), (0,1,0) give
// (0,0,1). Widening before subtracting avoids rounding the differences to float.
void ComputeFaceNormals() {
  for (unsigned f = 0; f < faceCount; f++) {
    Point3D a = vertex[face[f].A];
    Point3D b = vertex[face[f].B];
    Point3D c = vertex[face[f].C];
    tempVect1.X = static_cast<double>(b.X) - static_cast<double>(a.X);
    tempVect1.Y = static_cast<double>(b.Y) - static_cast<double>(a.Y);
    tempVect1.Z = static_cast<double>(b.Z) - static_cast<double>(a.Z);
    tempVect2.X = static_cast<double>(c.X) - static_cast<double>(a.X);
    tempVect2.Y = static_cast<double>(c.Y) - static_cast<double>(a.Y);
    tempVect2.Z = static_cast<double>(c.Z) - static_cast<double>(a.Z);
    faceVect[f].X = tempVect1.Y * tempVect2.Z - tempVect1.Z * tempVect2.Y;
    faceVect[f].Y = tempVect1.Z * tempVect2.X - tempVect1.X * tempVect2.Z;
    faceVect[f].Z = tempVect1.X * tempVect2.Y - tempVect1.Y * tempVect2.X;
    // The result is ignored on purpose of the average: a face too small to scale still counts,
    // with its unscaled vector.
    SetLength(f, 1.0);
  }
}

void Gather(unsigned f) {
  if (refs >= 120) Unsupported("a vertex named by more than 120 corners");
  mixFace[refs] = faceVect[f];
  refs++;
}

// Scans the whole face table for each vertex. Gathering goes in face order, then A, B, C, and a
// face naming the vertex twice counts twice. Keep that order: floating-point sums depend on it.
void ComputeVertexNormals() {
  for (unsigned v = 0; v < vertexCount; v++) {
    for (unsigned f = 0; f < faceCount; f++) {
      if (face[f].A == v) Gather(f);
      if (face[f].B == v) Gather(f);
      if (face[f].C == v) Gather(f);
    }
    // Without this stop the averages below would be 0/0.
    if (refs == 0) Unsupported("a vertex that no face names");
    // Starting from +0.0 turns a sum of negative zeros into +0.0, which prints without a minus
    // sign.
    tempVect.X = +0.0;
    tempVect.Y = +0.0;
    tempVect.Z = +0.0;
    for (unsigned k = 0; k < refs; k++) {
      tempVect.X = tempVect.X + mixFace[k].X;
      tempVect.Y = tempVect.Y + mixFace[k].Y;
      tempVect.Z = tempVect.Z + mixFace[k].Z;
    }
    // A plain average, not scaled back to length 1: (1,0,0) and (0,1,0) give (0.5,0.5,0).
    vertexVect[v].X = tempVect.X / static_cast<double>(refs);
    vertexVect[v].Y = tempVect.Y / static_cast<double>(refs);
    vertexVect[v].Z = tempVect.Z / static_cast<double>(refs);
    refs = 0;
  }
}

// ---- mesh chunks and the data file

void WriteMesh() {
  // ReadVertexArray has already written the vertex count, so a second Face Array repeats these
  // lines without a new count.
  for (unsigned i = 0; i < vertexCount; i++) {
    fprintf(outfile, "%f ", static_cast<double>(vertex[i].X));
    fprintf(outfile, "%f ", static_cast<double>(vertex[i].Y));
    fprintf(outfile, "%f ", static_cast<double>(vertex[i].Z));
    fprintf(outfile, "%f ", vertexVect[i].X);
    fprintf(outfile, "%f ", vertexVect[i].Y);
    fprintf(outfile, "%f\n", vertexVect[i].Z);
  }
  // Twice the face count, because the loop below writes two triangles per face.
  fprintf(outfile, "\n%d\n", static_cast<int>(2 * faceCount));
  printf("\n");
  for (unsigned i = 0; i < faceCount; i++) {
    // Corners 0 1 2 become "2 1 0" and then "1 0 2": both run against the input's order, the
    // second being the first rotated by one.
    fprintf(outfile, "%d ", static_cast<int>(face[i].C));
    fprintf(outfile, "%d ", static_cast<int>(face[i].B));
    fprintf(outfile, "%d\n", static_cast<int>(face[i].A));
    fprintf(outfile, "%d ", static_cast<int>(face[i].B));
    fprintf(outfile, "%d ", static_cast<int>(face[i].A));
    fprintf(outfile, "%d\n", static_cast<int>(face[i].C));
  }
}

// The size is only printed; the entry count decides how much is read.
void ReadVertexArray(uint32_t size) {
  vertexCount = ReadInt();
  vertexCountRead = true;
  printf("\n\t\t\tVertex Array - 0x4110: %u bytes -  %u entries\n\n", size, vertexCount);
  fprintf(outfile, "%d\n", static_cast<int>(vertexCount));
  if (vertexCount > 30000) Unsupported("more than 30000 vertices");
  for (unsigned i = 0; i < vertexCount; i++) {
    vertex[i].X = ReadFloat();
    vertex[i].Y = ReadFloat();
    vertex[i].Z = ReadFloat();
  }
}

void ReadFaceArray(uint32_t size) {
  faceCount = ReadInt();
  printf("\n\t\t\tFace Array - 0x4120: %u bytes -  %u entries\n\n", size, faceCount);
  if (faceCount > 64000) Unsupported("more than 64000 faces");
  if (!vertexCountRead) Unsupported("a Face Array before any Vertex Array");
  for (unsigned i = 0; i < faceCount; i++) {
    face[i].A = ReadInt();
    face[i].B = ReadInt();
    face[i].C = ReadInt();
    // Read only to step over the last two bytes of the 8-byte record.
    ReadInt();  // flags
    if (face[i].A >= vertexCount || face[i].B >= vertexCount || face[i].C >= vertexCount)
      Unsupported("a corner beyond the mesh's vertices");
  }
  // The order matters: vertex normals average the face normals, and WriteMesh prints the vertex
  // normals.
  ComputeFaceNormals();
  ComputeVertexNormals();
  WriteMesh();
}

// ---- chunk walker

int Translate() {
  // A flat walk with no stack: for a container only the header, and a name if it has one, is
  // consumed, so the next turn reads its first child. Sub-chunks after the face records are met
  // the same way.
  for (;;) {
    uint32_t current_pointer = static_cast<uint32_t>(ftell(infile));
    if (current_pointer >= fileSize) return 0;
    if (fileSize - current_pointer < 6) Unsupported("a chunk header cut off by the end of the file");
    uint32_t chunk_ID = ReadInt();
    uint32_t size = ReadLong();
    switch (chunk_ID) {
      case 0x4D4D:
        printf("\nMain Chunk - 0x4D4D: %u bytes\n", size);
        // The Main Chunk must span the whole file, so trailing bytes are rejected too.
        if (size != fileSize) {
          printf("\n*** Warning: Size of file does not match Main Chunk\n");
          printf("*** Warning: Possible File Corruption\n");
          return 1;
        }
        break;
      case 0x0002: {
        printf("\n\t3DS Version - 0x0002: %u bytes - ", size);
        uint32_t TempLong = ReadLong();
        printf("Version: %u.0\n", TempLong);
        if (TempLong <= 2) {
          printf("\n*** Warning: This translator can only read 3DS files of version 3.0 and higher\n");
          printf("*** Warning: The version of the file you want to read is: %u\n", TempLong);
          return 1;
        }
        break;
      }
      case 0x3D3D:
        printf("\n\t3D Editor Chunk - 0x3D3D: %u bytes\n", size);
        break;
      case 0x3D3E: {
        printf("\n\t\tMesh Version - 0x3D3E: %u bytes - ", size);
        uint32_t TempLong = ReadLong();
        printf("Version: %u.0\n", TempLong);
        break;
      }
      case 0x0100: {
        printf("\n\t\tMaster Scale - 0x0100: %u bytes - ", size);
        float TempFloat = ReadFloat();
        printf("%g units/inch\n", static_cast<double>(TempFloat));
        break;
      }
      case 0x4000:
        // Read before printing, since the name opens the line.
        ReadLongName();
        printf("\n\t%s - Named Object - 0x4000: %u bytes\n", tempName.c_str(), size);
        break;
      case 0x4100:
        printf("\n\t\tTriangular Mesh - 0x4100: %u bytes\n", size);
        break;
      case 0x4110:
        ReadVertexArray(size);
        break;
      case 0x4120:
        ReadFaceArray(size);
        break;
      default:
        // Catches a zero length and 32-bit wrap-around, either of which could repeat the walk
        // forever: at 100, a length of 0xFFFFFFF0 would lead back to 84.
        if (current_pointer + size <= current_pointer) Unsupported("a chunk length that does not move forward");
        // Counted from the chunk's start, because its length includes the 6-byte header.
        fseek(infile, static_cast<long>(current_pointer + size), SEEK_SET);
        break;
    }
  }
}

}  // namespace

// ---- driver, without the viewer

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: golden_reference INPUT.3ds DATAFILE SHOWN_PATH > CONSOLE\n");
    return 1;
  }
  printf("\nMeshvane\nby Tarrow\n");
  // Prints the path given for show, not the one opened, so the console text does not depend on
  // where the input lies.
  printf("\nAttempting to open 3DS binary file: %s  ", argv[3]);
  infile = fopen(argv[1], "rb");
  if (infile == nullptr) Unsupported("cannot open the input");
  outfile = fopen(argv[2], "w");
  if (outfile == nullptr) Unsupported("cannot create the data file");
  fseek(infile, 0, SEEK_END);
  fileSize = static_cast<uint32_t>(ftell(infile));
  fseek(infile, 0, SEEK_SET);
  if (Translate() == 1) Unsupported("the file was rejected");
  // Buffered output may reach the disk only at fclose, so a failed write can first show up here.
  if (fclose(infile) != 0 || fclose(outfile) != 0) Unsupported("closing failed");
  printf("\nTranslation Complete.\n\nThe GLTeapot Demo should now run!  :)\n\n");
  return 0;
}
