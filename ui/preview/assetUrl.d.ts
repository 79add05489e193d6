// Vite turns an import with "?url" into the address of the file as a built asset.
declare module '*?url' {
  const url: string;
  export default url;
}
