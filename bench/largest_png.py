# Writes a 32767 x 32767 PNG of 16 bits a grey sample (about 9 MB: white with a 100 x 100 black square), the
# largest grey picture a board holds, for the peak memory of reading it.
import zlib,struct,sys
w=h=32767
def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)
out=open(sys.argv[1],'wb')
out.write(b'\x89PNG\r\n\x1a\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',w,h,16,0,0,0,0)))
c=zlib.compressobj(1)
white=b'\x00'+b'\xff'*(2*w)
mark=bytearray(white); 
for x in range(100,200): mark[1+2*x]=0; mark[2+2*x]=0
mark=bytes(mark)
buf=[]
for y in range(h):
    buf.append(c.compress(mark if 1000<=y<1100 else white))
    if len(buf)>64:
        d=b''.join(buf); 
        if d: out.write(chunk(b'IDAT',d))
        buf=[]
d=b''.join(buf)+c.flush(); out.write(chunk(b'IDAT',d)); out.write(chunk(b'IEND',b'')); out.close()
