// Prints, as JSON, how Node's URL parser treats a few hundred absolute URLs: whether each
// parses and, when it does, its host and serialisation. The URL parser's test compares
// its own results with these.

const tricky = [
  '', ' ', 'bucket.s3.amazonaws.com/key', '//bucket.example.com/key', '/key', '?q', '#f',
  'https:', 'https:/', 'https://', 'https:///', 'https:////x', 'https://@/', 'https://user@/',
  'https://user:pw@/', 'https://:@host/', 'https://:80/', 'https:host', 'https:/host/a',
  'https:\\\\host\\a\\b', 'https://host\\a', 'HTTPS://HOST.Example.COM/Key', 'hTtPs://a.B.c',
  '  https://a.b/  ', '\t\nhttps://a\n.b/\t', 'https://a.b/c d', 'https://a b/', 'https://a<b/',
  'https://a>b/', 'https://a^b/', 'https://a|b/', 'https://a%b/', 'https://a%25b/',
  'https://a%00b/', 'https://a%2fb/', 'https://a%2Eb/', 'https://a%zzb/', 'https://a\u0000b/',
  'https://a\u007fb/', 'https://a"b/', "https://a'b/", 'https://a`b/', 'https://a{b}/',
  'https://a.b:/', 'https://a.b:0/', 'https://a.b:443/', 'https://a.b:0443/', 'https://a.b:80/',
  'http://a.b:80/', 'http://a.b:443/', 'https://a.b:65535/', 'https://a.b:65536/',
  'https://a.b:99999999999999999999/', 'https://a.b:1a/', 'https://a.b:-1/', 'https://a.b: 1/',
  'https://a.b:1:2/', 'https://a.b:8080?x', 'https://a.b:8080#x', 'https://u:p@a.b:1/',
  'https://u@p@a.b/', 'https://u:p:q@a.b/', 'https://%75:%70@a.b/', 'https://ü:ß@a.b/',
  'https://a.b/..', 'https://a.b/../../x', 'https://a.b/./x/.', 'https://a.b/x/%2e%2E/y',
  'https://a.b/x/.%2e', 'https://a.b//x//', 'https://a.b/%7e?%7e#%7e', 'https://a.b/ä?ä#ä',
  'https://a.b/?\'"<>`', 'http://a.b/?\'', 'foo://a.b/?\'', 'https://a.b/#"<>` ', 'https://a.b/{}',
  'https://a.b/?a=1&b=2#x?y#z', 'https://a.b?', 'https://a.b#', 'https://a.b?#',
  'https://127.0.0.1/', 'https://127.1/', 'https://0x7f.0.0.1/', 'https://0177.0.0.1/',
  'https://2130706433/', 'https://4294967295/', 'https://4294967296/', 'https://1.2.3.4.5/',
  'https://1.2.3.256/', 'https://1.2.65536/', 'https://1.2.3.4./', 'https://1.2.3.4../',
  'https://0x/', 'https://0x.0x.0/', 'https://09/', 'https://08.1/', 'https://1.2.3.09/',
  'https://a.1/', 'https://a.0x1/', 'https://a.09/', 'https://1.a/', 'https://a.123/',
  'https://foo.0x/', 'https://foo.0xg/', 'https://.1/', 'https://1../', 'https://../',
  'https://./', 'https://a../', 'https://.a/', 'https://a..b/',
  'https://[::1]/', 'https://[::1]:8443/', 'https://[::]/', 'https://[1:2:3:4:5:6:7:8]/',
  'https://[1:2:3:4:5:6:7:8:9]/', 'https://[1::2::3]/', 'https://[1:0:0:2::3:0]/',
  'https://[0:0:1:0:0:1:0:0]/', 'https://[::ffff:1.2.3.4]/', 'https://[::1.2.3]/',
  'https://[::1.2.3.4.5]/', 'https://[::01.2.3.4]/', 'https://[::256.2.3.4]/', 'https://[:1]/',
  'https://[1:]/', 'https://[12345::]/', 'https://[ABCD::EF]/', 'https://[::1/',
  'https://::1]/', 'https://[::1]x/', 'https://[v1.x]/', 'https://[::1%25eth0]/',
  'https://[1:2:3:4:5:6:1.2.3.4]/', 'https://[1:2:3:4:5:6:7:1.2.3.4]/',
  'https://bücher.example/', 'https://BÜCHER.example/', 'https://faß.de/', 'https://ΣΑΣ.gr/',
  'https://日本語.jp/', 'https://xn--wgv71a119e.jp/', 'https://XN--WGV71A119E.jp/',
  'https://xn--a/', 'https://xn--/', 'https://xn---/', 'https://xn--ls8h.la/',
  'https://a\u200db.com/', 'https://a\u200cb.com/', 'https://\u0627\u0628.com/',
  'https://a\u0627.com/', 'https://\u05d0\u05d1.com/', 'https://\u05d01.com/',
  'https://\u0661.a/', 'https://a\u00ad.b/', 'https://%C2%AD/', 'https://\u00ad/',
  'https://a\u3002b\uff0ec\uff61d/', 'https://\uff41\uff42.com/', 'https://\u2160.com/',
  'https://a\u2024b/', 'https://\ufffd.com/', 'https://%ff.com/', 'https://%e2%82.com/',
  'https://%E4%BE%8B.com/', 'https://\u0301a.com/', 'https://-a.com/', 'https://a-.com/',
  'https://ab--c.com/', 'https://xn--ab-.com/', 'https://a_b.com/', 'https://a*b.com/',
  'https://a~b.com/', 'https://a!b.com/', 'https://a$b.com/', 'https://a&b.com/', 'https://a=b/',
  'https://a+b/', 'https://a,b/', 'https://a;b/', 'https://a(b)/',
  'https://' + 'a'.repeat(64) + '.com/', 'https://' + 'a.'.repeat(130) + 'com/',
  'file:', 'file:/', 'file://', 'file:///', 'file:///a/b', 'file://host/a', 'file://localhost/a',
  'file://LOCALHOST/a', 'file:///C:/a', 'file:///C|/a', 'file://C:/a', 'file:C:/a', 'file:a/b',
  'file:///C:/..', 'file:///C:/a/../..', 'file://[::1]/a', 'file://a%zz/', 'file:\\\\host\\a',
  'file://1.2.3/', 'file://ä/', 'file://a b/',
  'foo:', 'foo:bar', 'foo:/bar', 'foo://', 'foo:///', 'foo://a.b/c', 'foo://A.B/c',
  'foo://ä/', 'foo://a%zz/', 'foo://a b/', 'foo://a<b/', 'foo://[::1]/', 'foo://[::1/',
  'foo://a:1/', 'foo://a:99999/', 'foo://a:b/', 'foo://:1/', 'foo://@a/', 'foo:a b ?c d#e f',
  'foo:a\u0001b', 'foo:ä', 'foo://a/..', 'foo:/.//a', 'foo:/..//a', 'foo://a\\b/c',
  'FOO+bar-1.2:x', '1foo:x', '+foo:x', 'fo o:x', 'foo:x:y', 'javascript:alert(1)',
  'mailto:a@b.c', 'data:text/plain,hi', 'blob:https://a.b/uuid', 'urn:isbn:1',
  'ws://a.b/', 'wss://a.b:443/', 'ftp://a.b:21/', 'ftp://u:p@a.b/', 'http://a.b', 'wss://',
  'ws:a', 'http:\\\\a.b', 'ftp:/a.b',
];

const schemes = ['https', 'HTTPS', 'http', 'wss', 'foo'];
const hosts = [
  'bucket.s3.amazonaws.com', 'S3.AMAZONAWS.COM', 'amazonaws.com', 'evilamazonaws.com',
  'a.amazonaws.com.evil.net', 'bücket.amazonaws.com', 'bucket.localhost', '192.168.0.1',
  '[2001:DB8::1]', 'xn--bcher-kva.example', 'under_score.example', 'a%41.example',
];
const tails = ['', '/', ':8443/k', '/k%20y?X-Amz-Signature=ab+c%2F#frag', '/a/./b/../c',
               ':443', '/\u00e9?\u00e9#\u00e9'];

const inputs = [...tricky];
for (const s of schemes) for (const h of hosts) for (const t of tails) inputs.push(`${s}://${h}${t}`);

const results = inputs.map((input) => {
  try {
    const u = new URL(input);
    return { input, ok: true, host: u.hostname, href: u.href };
  } catch {
    return { input, ok: false };
  }
});
process.stdout.write(JSON.stringify(results));
