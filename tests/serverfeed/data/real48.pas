{ Reads 6-byte reals from real48.bin and writes each as the 8-byte double
  Free Pascal makes of it, the reference for the wire-format tests:
  fpc -Mdelphi real48.pas && ./real48 < real48.bin > real48_doubles.bin }
program makereal48doubles;
var
  r: Real48;
  d: Double;
  i: Integer;
  c: Char;
  p: PByte;
begin
  while not Eof(Input) do
  begin
    for i := 0 to 5 do
    begin
      Read(c);
      r[i] := Ord(c);
    end;
    d := r;
    p := PByte(@d);
    for i := 0 to 7 do
      Write(Chr(p[i]));
  end;
end.
