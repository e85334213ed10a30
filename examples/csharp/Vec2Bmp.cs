// Converts a point file to a BMP file through the TamrikBMPVector module, the
// way a .NET host does: a platform invoke of VEC2BMP with UTF-16 strings.
// Built with Debian's mono-mcs and run with mono-runtime on Linux, where the
// runtime finds libTamrikBMPVector.so beside the program or on the loader's
// path; the same source serves a Windows host with TamrikBMPVector.dll.
//
//   mcs -out:Vec2Bmp.exe Vec2Bmp.cs
//   mono Vec2Bmp.exe POINT_FILE BMP_FILE

using System;
using System.IO;
using System.Runtime.InteropServices;

static class Vec2Bmp
{
    // CharSet.Unicode passes each string as null-terminated UTF-16 on every
    // platform; the default calling convention is __stdcall on Windows.
    [DllImport("TamrikBMPVector", CharSet = CharSet.Unicode)]
    static extern int VEC2BMP(string pointPath, string bmpPath);

    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: mono Vec2Bmp.exe POINT_FILE BMP_FILE");
            return 2;
        }
        int result;
        try
        {
            result = VEC2BMP(args[0], args[1]);
        }
        catch (Exception e) when (e is DllNotFoundException || e is EntryPointNotFoundException)
        {
            Console.Error.WriteLine("Vec2Bmp: " + e.Message);
            return 1;
        }
        // The module reports nothing: every picture it writes has 8222 bytes.
        var written = new FileInfo(args[1]);
        if (result != 999 || !written.Exists || written.Length != 8222)
        {
            Console.Error.WriteLine("Vec2Bmp: no picture was written at " + args[1]);
            return 1;
        }
        return 0;
    }
}
